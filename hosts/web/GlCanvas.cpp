#include "hosts/web/GlCanvas.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <algorithm>

namespace web {

namespace {

// One quad over the viewport; uv runs over the phone's screen from its top-left.
const char* kVertex = R"(#version 300 es
out vec2 uv;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

// One pass draws the canvas: the layer (the frame's pixels, premultiplied 0xAARRGGBB words,
// which are the bytes B, G, R, A in memory: taken up as RGBA and swapped back here, with no
// pass over the pixels) over what is behind it, composed here rather than blended, so that
// each pixel is written once and nothing is read back (software WebGL draws every pixel on
// the CPU). Behind it: nothing (the layer is opaque), the dark grey of no picture, or the
// camera's picture from its planes, BT.601 at limited range (what cameras give, the software
// backdrop's arithmetic), dark grey off the picture, as there.
const char* kCompose = R"(#version 300 es
precision highp float;
uniform sampler2D frame, plane0, plane1, plane2;
uniform int behind; // 0 nothing, 1 no picture, 2 I420, 3 NV12, 4 RGBA
uniform vec2 scale, offset;
in vec2 uv;
out vec4 colour;
vec3 camera() {
    vec2 at = uv * scale + offset;
    if (behind == 1 || at.x < 0.0 || at.y < 0.0 || at.x >= 1.0 || at.y >= 1.0)
        return vec3(32.0 / 255.0);
    if (behind == 4)
        return texture(plane0, at).rgb;
    float y = texture(plane0, at).r;
    vec2 c = behind == 3 ? texture(plane1, at).rg : vec2(texture(plane1, at).r, texture(plane2, at).r);
    float l = (y - 16.0 / 255.0) * (298.0 / 256.0);
    float d = c.x - 128.0 / 255.0, e = c.y - 128.0 / 255.0;
    return clamp(vec3(l + e * (409.0 / 256.0), l - d * (100.0 / 256.0) - e * (208.0 / 256.0), l + d * (516.0 / 256.0)), 0.0, 1.0);
}
void main() {
    vec4 layer = texture(frame, uv).bgra;
    if (behind == 0 || layer.a >= 1.0) {
        colour = vec4(layer.rgb, 1.0);
        return;
    }
    colour = vec4(layer.rgb + camera() * (1.0 - layer.a), 1.0);
})";

GLuint compile(GLenum kind, const char* text, std::string& error)
{
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok && error.empty()) {
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("a shader does not compile: ") + log;
    }
    return s;
}

GLuint link(GLuint vs, const char* fragment, std::string& error)
{
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok && error.empty())
        error = "a shader program does not link";
    glDeleteShader(fs);
    return p;
}

// The camera's planes are read texel for pixel, as the software backdrop reads its picture.
void texture(GLuint t, GLint filter)
{
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

GlCanvas::~GlCanvas()
{
    if (m_context > 0)
        emscripten_webgl_destroy_context(m_context);
}

bool GlCanvas::open(int width, int height, std::string& error)
{
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.minorVersion = 0;
    a.alpha = false;
    a.depth = false;
    a.stencil = false;
    a.antialias = false;
    // Each present draws all of the canvas, and a still screen draws nothing (the canvas keeps
    // showing its last picture), so the buffer need not be kept: keeping it costs a copy of
    // the whole canvas each present.
    a.preserveDrawingBuffer = false;
    m_context = emscripten_webgl_create_context("#screen", &a);
    if (m_context <= 0) {
        error = "this browser has no WebGL2";
        return false;
    }
    emscripten_webgl_make_context_current(m_context);
    m_width = width;
    m_height = height;
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertex, error);
    m_program = link(vs, kCompose, error);
    glDeleteShader(vs);
    if (!error.empty())
        return false;
    glUseProgram(m_program);
    glUniform1i(glGetUniformLocation(m_program, "frame"), 0);
    glUniform1i(glGetUniformLocation(m_program, "plane0"), 1);
    glUniform1i(glGetUniformLocation(m_program, "plane1"), 2);
    glUniform1i(glGetUniformLocation(m_program, "plane2"), 3);
    m_uBehind = glGetUniformLocation(m_program, "behind");
    m_uScale = glGetUniformLocation(m_program, "scale");
    m_uOffset = glGetUniformLocation(m_program, "offset");
    glGenVertexArrays(1, &m_vao);
    glGenTextures(1, &m_layer);
    glActiveTexture(GL_TEXTURE0);
    texture(m_layer, GL_LINEAR);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, m_width, m_height);
    glGenTextures(3, m_planes);
    return true;
}

void GlCanvas::upload(const std::uint32_t* pixels, const eng::draw::IRect& part)
{
    const eng::draw::IRect r = eng::draw::intersect(part, {0, 0, m_width, m_height});
    if (m_context <= 0 || r.empty())
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_layer);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, m_width);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.w, r.h, GL_RGBA, GL_UNSIGNED_BYTE, pixels + std::size_t(r.y) * std::size_t(m_width) + std::size_t(r.x));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlCanvas::uploadCamera(const RawPicture& p)
{
    const int w = p.width, h = p.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    const std::size_t need = p.format == PixelFormat::RGBA ? std::size_t(w) * h * 4 : std::size_t(w) * h + std::size_t(cw) * ch * 2;
    if (m_context <= 0 || w <= 0 || h <= 0 || p.bytes.size() < need)
        return;
    const bool fresh = w != m_cameraW || h != m_cameraH || p.format != m_format;
    m_cameraW = w;
    m_cameraH = h;
    m_format = p.format;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Each plane into its own unit (1 to 3); a new size or layout makes its textures anew.
    auto plane = [&](int i, GLenum internal, GLenum format, int pw, int ph, const std::uint8_t* bytes) {
        glActiveTexture(GLenum(GL_TEXTURE1 + i));
        if (fresh) {
            texture(m_planes[i], GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), pw, ph, 0, format, GL_UNSIGNED_BYTE, bytes);
        } else {
            glBindTexture(GL_TEXTURE_2D, m_planes[i]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, format, GL_UNSIGNED_BYTE, bytes);
        }
    };
    const std::uint8_t* bytes = p.bytes.data();
    switch (p.format) {
    case PixelFormat::RGBA:
        plane(0, GL_RGBA8, GL_RGBA, w, h, bytes);
        break;
    case PixelFormat::NV12:
        plane(0, GL_R8, GL_RED, w, h, bytes);
        plane(1, GL_RG8, GL_RG, cw, ch, bytes + std::size_t(w) * h);
        break;
    case PixelFormat::I420:
        plane(0, GL_R8, GL_RED, w, h, bytes);
        plane(1, GL_R8, GL_RED, cw, ch, bytes + std::size_t(w) * h);
        plane(2, GL_R8, GL_RED, cw, ch, bytes + std::size_t(w) * h + std::size_t(cw) * ch);
        break;
    }
    glActiveTexture(GL_TEXTURE0);
}

void GlCanvas::draw(int canvasW, int canvasH, const eng::Rect& r, Behind behind, double cx, double cy)
{
    if (m_context <= 0)
        return;
    // Only the bars around a letterboxed picture are cleared: the picture's quad covers the rest.
    if (r.x > 0 || r.y > 0 || r.w < float(canvasW) || r.h < float(canvasH)) {
        glViewport(0, 0, canvasW, canvasH);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // GL's viewport counts from the bottom.
    glViewport(int(r.x), canvasH - int(r.y + r.h), int(r.w), int(r.h));
    glBindVertexArray(m_vao);
    glUseProgram(m_program);
    int mode = behind == Behind::Nothing ? 0 : 1;
    if (behind == Behind::Camera && m_cameraW > 0) {
        mode = m_format == PixelFormat::I420 ? 2 : m_format == PixelFormat::NV12 ? 3 : 4;
        // Screen pixel x of a W-wide screen shows the camera's (x - W/2) / s + cx, s the
        // scale at which the picture covers the screen.
        const double W = m_width, H = m_height, w = m_cameraW, h = m_cameraH;
        const double s = std::max(W / w, H / h);
        glUniform2f(m_uScale, float(W / (s * w)), float(H / (s * h)));
        glUniform2f(m_uOffset, float((cx - 0.5 * W / s) / w), float((cy - 0.5 * H / s) / h));
    }
    glUniform1i(m_uBehind, mode);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_layer);
    // Pixel for pixel unless letterboxed: one texel read a pixel instead of four.
    const bool exact = int(r.w) == m_width && int(r.h) == m_height;
    if (exact != m_layerExact) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, exact ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, exact ? GL_NEAREST : GL_LINEAR);
        m_layerExact = exact;
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace web
