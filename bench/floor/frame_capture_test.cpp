/*
 * Checks the capture round trip on a live offscreen context: a small synthetic frame is drawn
 * while a FrameRecorder records it, and a FrameReplay of the result must leave the same pixels in
 * the window. SmallFrame owns the GL objects and issues one fixed list of calls, with a hook just
 * before its last draw that the tests use to bring in unsupported state or to make a second,
 * different frame. Recording runs start, draw, finish, and error() is read after finish, which
 * sets it. The fixture holds the context, so the tests skip without one.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>

#include "../offscreen_gl.h"
#include "frame_recorder.h"
#include "frame_replay.h"

namespace {

using floor_capture::Capture;
using floor_capture::FrameRecorder;
using floor_capture::FrameReplay;

constexpr int kSize = 64;

GLuint program(const char* vertex, const char* fragment) {
  const GLuint p = glCreateProgram();
  for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    // Left attached: the recorder reads the sources back through glGetAttachedShaders and fails on
    // a program with none.
    glAttachShader(p, s);
    glDeleteShader(s);  // as our renderer does: kept while attached
  }
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  EXPECT_TRUE(ok);
  return p;
}

// A frame with every kind of thing the recorder knows: a picture and a depth map drawn
// into and then sampled (by comparison), a mipmapped texture, instanced and indexed
// draws with uniform arrays, blending, culling, polygon offset, a multisampled
// buffer resolved by a blit, clears of their own colours, a hand-over (glFlush).
class SmallFrame {
 public:
  SmallFrame() {
    // Instances take colours 0, 1, 0 by gl_InstanceID % 2, and depth from their offset: x offsets
    // -0.3, 0.3 and 0.1 give z of -0.15, 0.15 and 0.05, so the depth test has overlapping layers
    // to order.
    lit_ = program(R"(#version 330 core
      in vec2 position; in vec2 offset;
      uniform mat4 transform; uniform vec4 colours[2];
      out vec4 colour;
      void main() { colour = colours[gl_InstanceID % 2];
                    gl_Position = transform * vec4(position + offset, 0.5 * offset.x, 1); })",
                   R"(#version 330 core
      in vec4 colour; out vec4 result;
      void main() { result = colour; })");
    // Vertices 0, 1, 2 become (-1, -1), (3, -1), (-1, 3), one triangle that covers the window with
    // uv running 0 to 1 inside it. The depth lookup compares 0.6 with the stored value: the quads
    // lie at about 0.43 to 0.58, so they give 0 and are halved, while the cleared 1.0 gives 1.
    show_ = program(R"(#version 330 core
      out vec2 uv;
      void main() { vec2 p = vec2(gl_VertexID == 1 ? 3 : -1, gl_VertexID == 2 ? 3 : -1);
                    uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0, 1); })",
                    R"(#version 330 core
      in vec2 uv; out vec4 result;
      uniform sampler2D picture; uniform sampler2D pattern; uniform sampler2DShadow depth;
      uniform float mixing;
      void main() { float lit = texture(depth, vec3(uv, 0.6));
                    result = vec4(mix(texture(picture, uv).rgb, texture(pattern, uv * 3.0).rgb, mixing) * (0.5 + 0.5 * lit), 0.7); })");
    const float quad[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    const float offsets[] = {-0.3f, 0.2f, 0.3f, -0.2f, 0.1f, 0.4f};
    const GLuint indices[] = {0, 1, 2, 0, 2, 3};
    glGenVertexArrays(1, &quadVao_);
    glGenVertexArrays(1, &emptyVao_);
    glBindVertexArray(quadVao_);
    glGenBuffers(3, buffers_);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glVertexAttribPointer(static_cast<GLuint>(glGetAttribLocation(lit_, "position")), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(glGetAttribLocation(lit_, "position")));
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof offsets, offsets, GL_STATIC_DRAW);
    const GLuint offset = static_cast<GLuint>(glGetAttribLocation(lit_, "offset"));
    glVertexAttribPointer(offset, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // One offset per instance; the draws that are not instanced use the first, (-0.3, 0.2), for
    // every vertex.
    glVertexAttribDivisor(offset, 1);
    glEnableVertexAttribArray(offset);
    // The element buffer binding is stored in the vertex array object, so it has to be made while
    // quadVao_ is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    glBindVertexArray(0);

    glGenTextures(3, textures_);  // picture, depth map, pattern
    glBindTexture(GL_TEXTURE_2D, textures_[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter wants mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, textures_[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kSize, kSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, textures_[2]);
    std::vector<uint8_t> pattern(16 * 16 * 4);
    // A checkerboard of 8 by 8 pixel squares: i / 4 % 16 is the column and i / 64 the row, at 64
    // bytes a row. Byte 0 (column 0, row 0) gets 20, byte 2 of the same pixel 20 + 2 * 50 = 120,
    // and byte 32 (column 8, row 0) 230.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>((((i / 4) % 16 < 8) != (i / 64 < 8)) ? 230 : 20 + i % 4 * 50);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // show_ samples at uv * 3.0, well outside 0 to 1, so a lost wrap mode would change the
    // picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);

    glGenFramebuffers(2, framebuffers_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
    // Attached here, textures 0 and 1 are recorded as render targets without pixels; texture 2 is
    // never attached and is recorded by its contents.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[0], 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, textures_[1], 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glGenRenderbuffers(1, &samples_);
    glBindRenderbuffer(GL_RENDERBUFFER, samples_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, samples_);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // Needs the context still current: a SmallFrame is local to a test body, so it goes before the
  // fixture's gl_.
  ~SmallFrame() {
    glDeleteProgram(lit_);
    glDeleteProgram(show_);
    glDeleteVertexArrays(1, &quadVao_);
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteBuffers(3, buffers_);
    glDeleteTextures(3, textures_);
    glDeleteFramebuffers(2, framebuffers_);
    glDeleteRenderbuffers(1, &samples_);
  }

  // The hook runs once all state for the last draw is set, so what it changes is seen by that
  // draw's recording. Blending and its factors are reset at the end, but a scissor or stencil test
  // that a hook switches on stays on until the caller turns it off.
  void draw(const std::function<void()>& beforeLastDraw = {}) {
    // Column-major: the last four numbers are the translation. The corner (-0.5, -0.5) with offset
    // (-0.3, 0.2) sums to (-0.8, -0.3) and lands at x = 1.2 * -0.8 + 0.3 * -0.3 + 0.1 = -0.95, y =
    // -0.3.
    const float transform[16] = {1.2f, 0, 0, 0, 0.3f, 1, 0, 0, 0, 0, 1, 0, 0.1f, 0, 0, 1};
    const float colours[8] = {0.9f, 0.2f, 0.1f, 1, 0.1f, 0.4f, 0.9f, 1};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.2f, 0.6f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Neither default: a replay that left either out would cull the quads away.
    glEnable(GL_CULL_FACE);
    // The quads wind counter-clockwise, so with GL_CW as front they are back faces, and culling
    // front faces keeps them.
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -2);
    glUseProgram(lit_);
    glUniformMatrix4fv(glGetUniformLocation(lit_, "transform"), 1, GL_FALSE, transform);
    glUniform4fv(glGetUniformLocation(lit_, "colours"), 2, colours);
    glBindVertexArray(quadVao_);
    glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, 3);
    glDisable(GL_POLYGON_OFFSET_FILL);
    // With an element buffer bound the pointer is a byte offset: 3 * 4 = 12 skips the first
    // triangle's indices and draws 0, 2, 3.
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, reinterpret_cast<const void*>(3 * sizeof(GLuint)));
    glFlush();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
    glClearColor(0.9f, 0.9f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.05f, 0.05f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    glUseProgram(show_);
    glUniform1i(glGetUniformLocation(show_, "pattern"), 0);
    glUniform1i(glGetUniformLocation(show_, "picture"), 1);
    glUniform1i(glGetUniformLocation(show_, "depth"), 2);
    glUniform1f(glGetUniformLocation(show_, "mixing"), 0.35f);
    for (int unit = 0; unit < 3; ++unit) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      // Unit 0 gets textures_[2] (pattern), unit 1 textures_[0] (picture), unit 2 textures_[1]
      // (depth map), matching the sampler values set above.
      glBindTexture(GL_TEXTURE_2D, textures_[(unit + 2) % 3]);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(emptyVao_);
    if (beforeLastDraw) beforeLastDraw();
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[1]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Both rectangles are 32 by 32: a blit from a multisampled buffer resolves its samples and may
    // not scale.
    glBlitFramebuffer(kSize / 2, kSize / 2, kSize, kSize, 0, 0, kSize / 2, kSize / 2, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    // Back to GL's defaults: a replay in this context must set all it needs itself.
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LESS);
    glPolygonOffset(0, 0);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glClearColor(0, 0, 0, 0);
    // Counts down so that unit 0 is the active one afterwards.
    for (int unit = 2; unit >= 0; --unit) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  }

 private:
  GLuint lit_ = 0, show_ = 0, quadVao_ = 0, emptyVao_ = 0, buffers_[3]{}, textures_[3]{}, framebuffers_[2]{},
         samples_ = 0;
};

class FrameCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_.context) GTEST_SKIP() << "no offscreen GL context";
  }
  std::string scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("relayhaul_floor_" + std::to_string(::getpid()) + name)).string();
  }
  bench_support::OffscreenGl gl_{kSize, kSize};
};

TEST_F(FrameCaptureTest, AReplayedFrameDrawsTheCapturedPicture) {
  SmallFrame frame;
  FrameRecorder recorder;
  recorder.start(kSize, kSize);
  frame.draw();
  const Capture captured = recorder.finish();
  ASSERT_EQ(recorder.error(), "");
  // Every pass reached the window: the picture is more than one flat colour.
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 < captured.picture.size(); i += 4)
    colours.insert(captured.picture[i] | captured.picture[i + 1] << 8 | captured.picture[i + 2] << 16);
  EXPECT_GT(colours.size(), 8u);
  EXPECT_EQ(captured.commands.size(), 9u);  // 4 draws, 3 clears, 1 blit, 1 flush
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Through the file, into objects of its own, over a window cleared to something else.
  const std::string path = scratch("_frame.cap");
  floor_capture::save(captured, path);
  FrameReplay replay(floor_capture::load(path));
  std::filesystem::remove(path);
  for (int i = 0; i < 3; ++i) {  // the first frame sets everything; later ones only changes
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    replay.drawFrame();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(replay.readPicture() == captured.picture) << "frame " << i;
  }
  EXPECT_EQ(replay.drawCalls(), 4);
  EXPECT_EQ(replay.drawsPerFrame(), 4);
  EXPECT_EQ(replay.flushesPerFrame(), 1) << "handed over where the frame was";
  // Three instances of the two-triangle quad, the half quad, the whole quad and the window
  // triangle: 6 + 1 + 2 + 1 = 10.
  EXPECT_EQ(replay.triangles(), 2 * 3 + 1 + 2 + 1);
  EXPECT_LT(replay.callsPerFrame(), 60u);
}

// Each action runs just before the last draw, and the recorder keeps only its first reason, so the
// error must name that action.
TEST_F(FrameCaptureTest, StateTheCaptureDoesNotKnowStopsIt) {
  struct Case {
    const char* named;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"scissor test", [] { glEnable(GL_SCISSOR_TEST); }},
      {"stencil test", [] { glEnable(GL_STENCIL_TEST); }},
      {"glDrawArraysInstanced", [] { glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 2); }},
      {"a stencil clear", [] { glClear(GL_STENCIL_BUFFER_BIT); }},
  };
  SmallFrame frame;
  for (const Case& c : cases) {
    FrameRecorder recorder;
    recorder.start(kSize, kSize);
    frame.draw(c.act);
    recorder.finish();
    EXPECT_NE(recorder.error().find(c.named), std::string::npos) << c.named << ": " << recorder.error();
    // Left on, either test would make a later case fail under the wrong name.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
  }
  // Put back: a later frame records again.
  FrameRecorder again;
  again.start(kSize, kSize);
  frame.draw();
  again.finish();
  EXPECT_EQ(again.error(), "");
}

TEST_F(FrameCaptureTest, AFileThatIsNotAWholeCaptureIsRefusedByName) {
  SmallFrame frame;
  FrameRecorder recorder;
  recorder.start(kSize, kSize);
  frame.draw();
  const std::string whole = scratch("_whole.cap");
  floor_capture::save(recorder.finish(), whole);
  const auto bytes = std::filesystem::file_size(whole);
  struct Case {
    const char* name;
    std::string contents;  // the file's first bytes, or the whole's cut short
    const char* says;
  };
  // Exactly half the bytes: the start is a true capture's, so the loader gets past it and runs out
  // later.
  std::string head(bytes / 2, '\0');
  std::ifstream(whole, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
  const Case cases[] = {
      {"empty", "", "ends early"},
      {"another file", "\x89PNG\r\n\x1a\n and more", "not a frame capture"},
      {"cut short", head, "ends early"},
  };
  for (const Case& c : cases) {
    const std::string path = scratch(std::string("_") + c.name + ".cap");
    std::ofstream(path, std::ios::binary) << c.contents;
    try {
      floor_capture::load(path);
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
    std::filesystem::remove(path);
  }
  EXPECT_THROW(floor_capture::load(scratch("_missing.cap")), std::runtime_error);
  std::filesystem::remove(whole);
}

}  // namespace

TEST_F(FrameCaptureTest, FramesDrawnInTurnEachDrawTheirOwnPicture) {
  // Two frames that end in different state: the second's last draw blends otherwise.
  SmallFrame frame;
  std::vector<Capture> captured;
  for (const bool added : {false, true}) {
    FrameRecorder recorder;
    recorder.start(kSize, kSize);
    // Blending is still enabled when the hook runs, so the other factors alter the window's
    // colours.
    frame.draw(
        added ? std::function<void()>([] { glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO); })
              : std::function<void()>());
    captured.push_back(recorder.finish());
    ASSERT_EQ(recorder.error(), "");
  }
  // Equal pictures would let a replay that drew the wrong frame pass unseen.
  ASSERT_FALSE(captured[0].picture == captured[1].picture);
  FrameReplay first(captured[0]), second(captured[1]);
  // k = 0 and 2 call second.follow(first), k = 1 and 3 first.follow(second), in line with the
  // alternating order drawn below.
  for (int k = 0; k < 4; ++k) (k % 2 ? first : second).follow(k % 2 ? second : first);
  for (int i = 0; i < 4; ++i) {  // each starts as the other left the context
    FrameReplay& replay = i % 2 ? second : first;
    replay.drawFrame();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(replay.readPicture() == captured[static_cast<size_t>(i % 2)].picture)
        << "frame " << i;
  }
}
