// How long the built-in synthesizer takes to render a melody into an audio
// file: a minute of eighth notes (250 ms each at tempo 120, across three
// octaves, piano) as WAV, FLAC and Ogg Vorbis; the median of three renders
// of each, with the ratio to the melody's own length.
//
//   bench_render [seconds (60)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midi/audio/FileRenderer.h"

int main(int argc, char** argv) {
    using namespace velkaro;
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 60.0;
    RenderRequest request;
    for (int64_t at = 0, i = 0; at < static_cast<int64_t>(seconds * 1000); at += 250, ++i)
        request.notes.push_back({static_cast<int32_t>(48 + (i * 7) % 36), at, 250});
    request.lengthMs = static_cast<int64_t>(seconds * 1000);
    std::ifstream load("/proc/loadavg");
    std::string loadavg;
    std::getline(load, loadavg);
    std::printf("render: %.0f s of melody, %zu notes; load average %s\n", seconds, request.notes.size(),
                loadavg.c_str());
    const auto path = std::filesystem::temp_directory_path() / "velkaro-render-bench";
    const std::unique_ptr<MelodyRenderer> renderer = CreateFluidFileRenderer();
    bool ok = true;
    for (const auto& [type, name] : {std::pair{AudioFileType::Wav, "WAV"}, std::pair{AudioFileType::Flac, "FLAC"},
                                     std::pair{AudioFileType::Ogg, "Ogg Vorbis"}}) {
        request.type = type;
        request.path = path.string();
        std::vector<double> ms;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const RenderOutcome outcome = renderer->Render(request, {});
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (outcome.kind != RenderOutcome::Kind::Ok) {
                std::printf("  %s: the render failed (%d)\n", name, static_cast<int>(outcome.kind));
                ok = false;
                break;
            }
        }
        if (ms.size() < 3) continue;
        std::sort(ms.begin(), ms.end());
        std::printf("  %-10s median %7.1f ms (%.0f x faster than real time), %ju bytes\n", name, ms[1],
                    seconds * 1000 / ms[1], static_cast<uintmax_t>(std::filesystem::file_size(path)));
    }
    std::filesystem::remove(path);
    return ok ? 0 : 1;
}
