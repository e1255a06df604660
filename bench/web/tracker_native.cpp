// The web tracker's native twin for the camera bench (bench/web/camera_bench.mjs): the same
// TrackerCore the worker's module runs, on the pictures of the same .y4m clip the browser's
// fake camera plays. Prints the mean and median milliseconds per picture over the clip played
// `rounds` times, the pictures one right after another, or with --paced at the clip's frame
// rate as the camera gives them to the page's worker: a tracker idle between pictures starts
// each one with colder caches (a third slower here), which a twin run back to back would not
// pay, and the page's worker does.
//   mv_web_tracker_native CLIP.y4m MARKER_DIR [rounds] [--paced]
#include "hosts/web/camera/TrackerCore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mv_web_tracker_native CLIP.y4m MARKER_DIR [rounds]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    std::ifstream in(argv[1], std::ios::binary);
    std::string header;
    std::getline(in, header);
    int w = 0, h = 0;
    double fps = 30;
    std::istringstream words(header);
    for (std::string word; words >> word;) {
        if (word[0] == 'F' && word.find(':') != std::string::npos) {
            const double num = std::atof(word.c_str() + 1), den = std::atof(word.c_str() + word.find(':') + 1);
            if (num > 0 && den > 0)
                fps = num / den;
        }
        if (word[0] == 'W')
            w = std::atoi(word.c_str() + 1);
        if (word[0] == 'H')
            h = std::atoi(word.c_str() + 1);
    }
    std::vector<std::vector<std::uint8_t>> greys;
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 3 / 2);
    for (std::string line; w > 0 && std::getline(in, line) && in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size()));)
        greys.emplace_back(frame.begin(), frame.begin() + std::ptrdiff_t(w) * h);
    if (greys.empty()) {
        std::fprintf(stderr, "mv_web_tracker_native: no pictures in %s\n", argv[1]);
        return 2;
    }
    web::TrackerCore core;
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "Marker0" + std::to_string(i);
        std::ifstream png(std::string(argv[2]) + "/" + name + ".png", std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(png), {}};
        if (!core.addReference(name, bytes, 0.15)) {
            std::fprintf(stderr, "mv_web_tracker_native: cannot read %s\n", name.c_str());
            return 2;
        }
    }
    const vision::Intrinsics k = vision::Intrinsics::fromVerticalFov(w, h, 60);
    std::vector<double> ms;
    std::size_t found = 0;
    std::string states; // the first marker's state in each picture: t(racking), l(imited), n(one) or -
    const bool paced = argc > 4 && std::string(argv[4]) == "--paced";
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1 / fps));
    auto due = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const auto& grey : greys) {
            if (paced) {
                due += period;
                std::this_thread::sleep_until(due);
            }
            const auto t0 = std::chrono::steady_clock::now();
            const std::vector<double>& n = core.track(grey.data(), w, h, w, k);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            found += n.size() / web::kSightingNumbers;
            states += n.empty() ? '-' : "nlt"[int(n[1])];
        }
    double sum = 0;
    for (double m : ms)
        sum += m;
    std::sort(ms.begin(), ms.end());
    std::printf("{\"pictures\": %zu, \"meanMs\": %.3f, \"medianMs\": %.3f, \"sightings\": %zu, \"states\": \"%s\"}\n", ms.size(),
                sum / double(ms.size()), ms[ms.size() / 2], found, states.c_str());
    return 0;
}
