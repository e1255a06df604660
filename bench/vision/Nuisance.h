#pragma once
// What a camera does to a picture: blur (still and moving), noise, exposure, light falling off
// across the picture, JPEG. A suite sets the faults of each view and applies them to the grey
// picture after the scene is drawn; a new kind of fault is a field here and a step in
// applyNuisance. Plain value; one thread.
#include <opencv2/core.hpp>

#include <string>

namespace visionbench {

// The faults of one view; the defaults are none.
struct Nuisance {
    double blur = 0;                     // Gaussian sigma, pixels
    double motion = 0, motionAngle = 0;  // motion-blur length (pixels) and direction (radians)
    double noise = 0;                    // Gaussian noise sigma, grey levels
    double gain = 1, offset = 0;         // exposure
    double gradient = 0, gradientAngle = 0; // lighting falling off across the picture (fraction)
    int jpeg = 0;                        // quality; 0 none

    // "clean", or each fault that is set, as the misses' notes name it.
    std::string describe() const;
};

// A camera's everyday faults, mild: what every synthetic view gets.
Nuisance mildNuisance(cv::RNG& rng);

// The faults applied in order (exposure and gradient, blur, motion blur, noise, JPEG); the
// noise is drawn from `rng`.
void applyNuisance(cv::Mat& grey, const Nuisance& n, cv::RNG& rng);

} // namespace visionbench
