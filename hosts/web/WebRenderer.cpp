#include "hosts/web/WebRenderer.h"

#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace web {

namespace {

// The frame's pixels are premultiplied 0xAARRGGBB words, which are the bytes B, G, R, A in
// memory: uploaded as RGBA and swapped back in the shader, with no pass over the pixels.
const char* kVertex = R"(#version 300 es
out vec2 uv;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";
const char* kFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D frame;
in vec2 uv;
out vec4 colour;
void main() { colour = vec4(texture(frame, uv).bgr, 1.0); })";

GLuint compile(GLenum kind, const char* text, std::string& error)
{
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("a shader does not compile: ") + log;
    }
    return s;
}

} // namespace

WebRenderer::WebRenderer(int width, int height, eng::Log* log)
    : SoftRenderer([&] {
          eng::draw::SoftOptions o;
          o.width = width;
          o.height = height;
          o.rasterize = eng::draw::Rasterize::OnDemand; // painted here, straight into the upload
          return o;
      }(), log),
      m_width(width), m_height(height)
{
}

WebRenderer::~WebRenderer()
{
    if (m_context > 0)
        emscripten_webgl_destroy_context(m_context);
}

bool WebRenderer::open(std::string& error)
{
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.minorVersion = 0;
    a.alpha = false;
    a.depth = false;
    a.stencil = false;
    a.antialias = false;
    a.preserveDrawingBuffer = true; // a still screen is shown again without drawing anew
    m_context = emscripten_webgl_create_context("#screen", &a);
    if (m_context <= 0) {
        error = "this browser has no WebGL2";
        return false;
    }
    emscripten_webgl_make_context_current(m_context);
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertex, error), fs = compile(GL_FRAGMENT_SHADER, kFragment, error);
    if (!error.empty())
        return false;
    m_program = glCreateProgram();
    glAttachShader(m_program, vs);
    glAttachShader(m_program, fs);
    glLinkProgram(m_program);
    glGenVertexArrays(1, &m_vao);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, m_width, m_height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m_pixels.assign(std::size_t(m_width) * std::size_t(m_height), 0xff000000u);
    return true;
}

void WebRenderer::resized(int canvasWidth, int canvasHeight)
{
    m_canvasW = canvasWidth;
    m_canvasH = canvasHeight;
    if (m_context > 0 && m_drawn != ~std::uint64_t(0))
        present();
}

eng::Rect WebRenderer::pictureRect() const
{
    const int cw = m_canvasW > 0 ? m_canvasW : m_width, ch = m_canvasH > 0 ? m_canvasH : m_height;
    const float k = std::min(float(cw) / float(m_width), float(ch) / float(m_height));
    const float w = std::max(1.0f, std::floor(float(m_width) * k)), h = std::max(1.0f, std::floor(float(m_height) * k));
    return {std::floor((float(cw) - w) / 2), std::floor((float(ch) - h) / 2), w, h};
}

void WebRenderer::draw(eng::Scene& scene)
{
    record(scene);
    if (m_context <= 0 || generation() == m_drawn)
        return;
    const double start = emscripten_get_now();
    paintInto({m_pixels.data(), m_width, m_height, m_width});
    m_drawn = generation();
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
    present();
    ++m_presents;
    m_lastPresentMs = emscripten_get_now() - start;
}

void WebRenderer::present()
{
    const eng::Rect r = pictureRect();
    const int cw = m_canvasW > 0 ? m_canvasW : m_width, ch = m_canvasH > 0 ? m_canvasH : m_height;
    glViewport(0, 0, cw, ch);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL's viewport counts from the bottom.
    glViewport(int(r.x), ch - int(r.y + r.h), int(r.w), int(r.h));
    glUseProgram(m_program);
    glBindVertexArray(m_vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace web
