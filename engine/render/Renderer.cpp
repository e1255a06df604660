/*
 * Supplies the default deferred capture: the picture is read back in full when it is asked for, so
 * later frames cannot change it, and taking it only moves it out.
 */
#include "engine/render/Renderer.h"

#include "engine/ui/Ui.h"

namespace eng {

namespace {

class CapturedAtOnce final : public PendingCapture {
public:
    explicit CapturedAtOnce(Renderer& r) { m_ok = r.capture(m_picture); }
    bool ready() override { return true; }
    bool take(Texture& out) override
    {
        if (!m_ok)
            return false;
        out.width = m_picture.width;
        out.height = m_picture.height;
        out.channels = m_picture.channels;
        out.pixels = std::move(m_picture.pixels);
        out.changed();
        // The pixels have been moved away, so a second take() returns false.
        m_ok = false;
        return true;
    }

private:
    Texture m_picture;
    bool m_ok = false;
};

} // namespace

std::unique_ptr<PendingCapture> Renderer::captureLater() { return std::make_unique<CapturedAtOnce>(*this); }

} // namespace eng
