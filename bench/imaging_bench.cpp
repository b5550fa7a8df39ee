// The picture pipeline's figures: Convert on a typical fitted picture, loading and converting a large photo
// beside a plain decode of the same file by the same library, and the peak memory of each.
//
// The photo comes from --photo=PATH or the environment variable TAVIREL_BENCH_PHOTO; without one the photo
// benchmarks are skipped with a message.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <jpeglib.h>

#include "imaging/handheld_conversion.h"
#include "imaging/handheld_picture.h"
#include "imaging/jpeg_loader.h"
#include "imaging/raster_image.h"
#include "plain_jpeg_decode.h"
#include "platform/file_handle.h"

namespace {

std::string g_photo;

bool NeedPhoto(benchmark::State& state) {
    if (!g_photo.empty())
        return true;
    state.SkipWithError("no photo: pass --photo=PATH or set TAVIREL_BENCH_PHOTO");
    return false;
}

void FillPattern(CRasterImage& raster) {
    for (int y = 0; y < raster.GetHeight(); ++y) {
        std::uint8_t* p = raster.GetBits() + static_cast<std::size_t>(y) * raster.GetStride();
        for (int x = 0; x < raster.GetWidth(); ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x * 255 / raster.GetWidth());
            p[1] = static_cast<std::uint8_t>(y * 255 / raster.GetHeight());
            p[2] = static_cast<std::uint8_t>(x * 7 + y * 13);
            p[3] = 0;
        }
    }
}

// The work of one slider movement on the Image page: a 1280 x 720 photo's colour picture, converted again.
void BM_Convert286x161(benchmark::State& state) {
    CRasterImage colour;
    if (!colour.Create(286, 161, 32)) {
        state.SkipWithError("cannot create the colour picture");
        return;
    }
    FillPattern(colour);
    CRasterImage converted;
    const bool sixteen = state.range(0) == 16;
    for (auto _ : state) {
        const bool converted_ok = handheld::Convert(colour, converted, 127, 127, sixteen);
        benchmark::DoNotOptimize(converted_ok);
        benchmark::DoNotOptimize(converted.GetBits()[0]);
    }
}
BENCHMARK(BM_Convert286x161)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

// What the desktop program does with a chosen photo: decode it into a fresh raster, fit, resample, convert.
// Returns false on any failure.
bool LoadAndConvert(const std::string& path) {
    platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
    if (!file.IsOpen())
        return false;
    CRasterImage decoded;
    if (!LoadJpeg(file.Get(), decoded))
        return false;
    CHandheldPicture picture;
    return picture.SetPicture(&decoded);
}

// What tavirel-convert does: the streaming load straight into the fitted colour picture, then convert.
bool StreamingLoadAndConvert(const std::string& path) {
    platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
    if (!file.IsOpen())
        return false;
    CHandheldPicture picture;
    std::int32_t width = 0;
    std::int32_t height = 0;
    return picture.SetColourPicture(
        [&](CRasterImage& colour) { return LoadJpegFitted(file.Get(), colour, width, height) == FittedLoad::Loaded; });
}

// The yardstick: the same library decoding the same file with its own stdio source and every default, as
// plain_decode does in a process of its own.
bool PlainDecode(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    const bool decoded = plain_jpeg_decode(in, 0) == 0;
    std::fclose(in);
    return decoded;
}

// Each iteration runs work once on the photo; failure names what went wrong where it returns false.
void TimeOnPhoto(benchmark::State& state, bool (*work)(const std::string&), const char* failure) {
    if (!NeedPhoto(state))
        return;
    for (auto _ : state) {
        if (!work(g_photo)) {
            state.SkipWithError(failure);
            return;
        }
    }
}

void BM_LoadAndConvert(benchmark::State& state) {
    TimeOnPhoto(state, LoadAndConvert, "the photo did not load and convert");
}
BENCHMARK(BM_LoadAndConvert)->Unit(benchmark::kMillisecond);

void BM_StreamingLoadAndConvert(benchmark::State& state) {
    TimeOnPhoto(state, StreamingLoadAndConvert, "the photo did not load and convert");
}
BENCHMARK(BM_StreamingLoadAndConvert)->Unit(benchmark::kMillisecond);

void BM_PlainDecode(benchmark::State& state) {
    TimeOnPhoto(state, PlainDecode, "the photo did not decode");
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond);

// 4 bytes a pixel at the photo's own size, as read from its header.
std::size_t RasterBytesOf(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    const std::size_t bytes = std::size_t{4} * cinfo.image_width * cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return bytes;
}

struct ChildFigures {
    long peak_kib = -1;  // the largest resident size
    double ms = -1;      // the time of work alone, in a process that had never run it
};

// The figures of a child forked from here that runs work once; negative when it failed. A forked child starts
// with this process's pages, so callers subtract the peak of a child that does nothing.
ChildFigures RunInChild(const std::function<bool()>& work) {
    std::fflush(nullptr);
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {};
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        close(pipe_ends[0]);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const bool sent = write(pipe_ends[1], &ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
        _exit(ok && sent ? 0 : 1);
    }
    close(pipe_ends[1]);
    ChildFigures figures;
    double ms = -1;
    const bool got = read(pipe_ends[0], &ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
    close(pipe_ends[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !got)
        return {};
    figures.peak_kib = usage.ru_maxrss;
    figures.ms = ms;
    return figures;
}

void ReportPeak(benchmark::State& state, const std::function<bool()>& work) {
    if (!NeedPhoto(state))
        return;
    ChildFigures idle;
    ChildFigures figures;
    for (auto _ : state) {
        idle = RunInChild([] { return true; });
        figures = RunInChild(work);
    }
    if (idle.peak_kib < 0 || figures.peak_kib < 0) {
        state.SkipWithError("the measured child failed");
        return;
    }
    // The raster's size from the file's header alone: this process must not decode the photo itself, or the
    // children would start with its raster memory already in place.
    const double raster_kib = static_cast<double>(RasterBytesOf(g_photo)) / 1024.0;
    state.counters["peak_KiB"] = static_cast<double>(figures.peak_kib - idle.peak_kib);
    state.counters["raster_KiB"] = raster_kib;
    state.counters["over_raster_KiB"] = static_cast<double>(figures.peak_kib - idle.peak_kib) - raster_kib;
    // The first picture of a run: no memory of the process has held a picture before.
    state.counters["first_ms"] = figures.ms;
}

void BM_PeakMemory_LoadAndConvert(benchmark::State& state) {
    ReportPeak(state, [] { return LoadAndConvert(g_photo); });
}
BENCHMARK(BM_PeakMemory_LoadAndConvert)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PeakMemory_StreamingLoadAndConvert(benchmark::State& state) {
    ReportPeak(state, [] { return StreamingLoadAndConvert(g_photo); });
}
BENCHMARK(BM_PeakMemory_StreamingLoadAndConvert)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PeakMemory_PlainDecode(benchmark::State& state) {
    ReportPeak(state, [] { return PlainDecode(g_photo); });
}
BENCHMARK(BM_PeakMemory_PlainDecode)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* from_environment = std::getenv("TAVIREL_BENCH_PHOTO"))
        g_photo = from_environment;
    for (int i = 1; i < argc; ++i) {
        constexpr const char* kPhotoFlag = "--photo=";
        if (std::strncmp(argv[i], kPhotoFlag, std::strlen(kPhotoFlag)) == 0) {
            g_photo = argv[i] + std::strlen(kPhotoFlag);
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    if (g_photo.empty())
        std::fprintf(stderr, "no photo given (--photo=PATH or TAVIREL_BENCH_PHOTO): the photo benchmarks skip\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
