/*
 * Start takes one of two paths: with consent stored it starts the ad service at once, otherwise it
 * opens the policy panel and locks the menu until BtnAccept stores the consent and starts the
 * service. The quit dialog uses the same btnPress lock. The policy link is turned into a full
 * address at the moment it is opened.
 */
#include "game/frontend/MainMenuEfftecs.h"

#include <filesystem>

#include "engine/core/engine.h"
#include "game/ads/MobAdsNetwork.h"
#include "game/state/keys.h"

namespace {

// Percent-encodes what may not stand in a file URL's path as it is.
std::string fileUrl(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // The unsigned type matters for bytes of 0x80 and up: a signed value would be negative and index
  // outside kHex after the shift. A space, 0x20, becomes %20.
  for (unsigned char ch : path.generic_string()) {
    const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                       (ch >= '0' && ch <= '9') || ch == '/' || ch == '-' || ch == '_' ||
                       ch == '.' || ch == '~';
    if (plain) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 0xF];
    }
  }
  return out;
}

}  // namespace

void MainMenuEfftecs::Start() {
  // A run that ended paused leaves the audio paused until here.
  engine().platform().setAudioPaused(false);
  btnPress = false;
  if (engine::PlayerPrefs::GetInt(keys::kPolicy) != 0) {
    MobAdsNetwork::instance->InitializeAds();
    return;
  }
  btnPress = true;
  policy->SetActive(true);
  engine::PlayerPrefs::SetInt(keys::kConsentSet, 1);
}

void MainMenuEfftecs::Update() {
  if (!engine().input().getKey("escape")) return;
  exit->SetActive(true);
  btnPress = true;
}

void MainMenuEfftecs::btnPlay() {
  if (btnPress) return;
  click->Play();
  engine().loadScene("1_Levels");
}

void MainMenuEfftecs::btnRateUs() {
  if (btnPress) return;
  click->Play();
  MobAdsNetwork::instance->RateUs();
}

void MainMenuEfftecs::BtnPrivacyPolicy() {
  if (btnPress) return;
  btnPress = true;
  click->Play();
  policy->SetActive(true);
}

// Also closes the panel when it was reopened from the menu, so InitializeAds can be called more
// than once.
void MainMenuEfftecs::BtnAccept() {
  click->Play();
  btnPress = false;
  engine::PlayerPrefs::SetInt(keys::kPolicy, 1);
  policy->SetActive(false);
  MobAdsNetwork::instance->InitializeAds();
}

void MainMenuEfftecs::BtnSiteLink() {
  click->Play();
  engine().platform().openURL(privacyPolicyAddress());
}

void MainMenuEfftecs::btnYes() {
  click->Play();
  engine().platform().quit();
}

void MainMenuEfftecs::btnNo() {
  click->Play();
  btnPress = false;
  exit->SetActive(false);
}

std::string MainMenuEfftecs::privacyPolicyAddress() const {
  // Anything with a scheme is returned as it stands, without encoding.
  if (privacyPolicyUrl.find("://") != std::string::npos) return privacyPolicyUrl;
  // Shipped with the game, beside the scenes.
  std::filesystem::path page = engine().sceneDir() / privacyPolicyUrl;
  std::error_code ec;
  // Resolves ".." and links as far as the path exists and does not require the page itself to
  // exist. The error_code overloads report failure without throwing; the fallback just makes the
  // path absolute, and lexically_normal then removes the "..".
  std::filesystem::path absolute = std::filesystem::weakly_canonical(page, ec);
  if (ec) absolute = std::filesystem::absolute(page, ec);
  return fileUrl(absolute.lexically_normal());
}
