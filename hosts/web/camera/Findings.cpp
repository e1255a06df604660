/*
 * Rebuilds sightings from the worker's flat numbers, checking the length first and each index and
 * state before use; the corners, v[3] to v[10], are passed over.
 */
#include "hosts/web/camera/Findings.h"

namespace web {

bool unflatten(std::span<const double> n, const std::vector<std::string>& names, std::vector<vision::Found>& out)
{
    out.clear();
    if (n.size() % kSightingNumbers != 0)
        return false;
    for (std::size_t at = 0; at < n.size(); at += kSightingNumbers) {
        const double* v = n.data() + at;
        // Written as negated ranges so that a NaN is refused too. On false, out may already hold
        // the sightings before the bad one.
        if (!(v[0] >= 0 && v[0] < double(names.size())) || !(v[1] >= 0 && v[1] <= 2))
            return false;
        vision::Found s;
        s.name = names[std::size_t(v[0])];
        s.state = v[1] >= 2 ? eng::TrackingState::Tracking : v[1] >= 1 ? eng::TrackingState::Limited : eng::TrackingState::None;
        s.seen = v[2] != 0;
        s.position = {v[11], v[12], v[13]};
        for (std::size_t k = 0; k < 9; ++k)
            s.axes[k] = v[14 + k];
        out.push_back(std::move(s));
    }
    return true;
}

} // namespace web
