#pragma once
// The marker tracker as a browser's worker runs it: the references arrive as picture bytes,
// each camera picture as a grey plane, and what is found goes back as a flat list of numbers
// (a message between a worker and the page carries no C++ types). Built into the tracker's own
// WebAssembly module (TrackerWorker.cpp) and, natively, into the bench that holds the two
// against each other. One object per camera; one thread.
#include "hosts/web/camera/Findings.h"
#include "platform/vision/MarkerTracker.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace web {

// The sightings as Findings.h's numbers (the page's module reads them back there).
std::vector<double> flatten(const std::vector<vision::Sighting>& found, const std::vector<vision::Reference>& refs);

class TrackerCore {
public:
    // A reference picture (PNG or JPEG bytes); false when it does not decode.
    bool addReference(const std::string& name, std::span<const std::uint8_t> picture, double widthMetres);
    // The next picture of the sequence: `grey` is `height` rows of `stride` bytes.
    const std::vector<double>& track(const std::uint8_t* grey, int width, int height, int stride, const vision::Intrinsics& camera);
    // A new sequence (the session started again).
    void reset();
    std::size_t references() const { return m_refs.size(); }

private:
    std::vector<vision::Reference> m_refs;
    std::unique_ptr<vision::MarkerTracker> m_tracker; // made at the first picture, from the references then
    std::vector<double> m_out;
};

} // namespace web
