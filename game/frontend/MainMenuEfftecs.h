#pragma once

#include <string>

#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/packages/audio_source.h"

// The main menu: play, rate, the privacy-policy consent that lets the ad service
// start, and the quit dialog behind the back key. `btnPress` locks play, rate and
// the policy button while a panel is open.
class MainMenuEfftecs : public engine::Component {
 public:
  static constexpr const char* kTypeName = "MainMenuEfftecs";

  engine::ObjectRef policy;  // privacy-policy panel, inactive until shown
  engine::ObjectRef exit;    // quit dialog, inactive until shown
  engine::ComponentRef<engine::AudioSource> click;
  bool btnPress = false;  // a panel is open
  // The full policy page: a URL ("https://...", "file://...") or a path relative to
  // the scene folder, opened as a file:// URL.
  std::string privacyPolicyUrl = "../web/privacy-policy.html";

  void Start() override;
  // The back key (escape) held: the quit dialog, every frame it is held.
  void Update() override;

  void btnPlay();
  void btnRateUs();
  void BtnPrivacyPolicy();
  void BtnAccept();
  void BtnSiteLink();
  void btnYes();
  void btnNo();

  // The address BtnSiteLink opens.
  std::string privacyPolicyAddress() const;
};
