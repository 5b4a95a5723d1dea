// What a progressive JPEG costs the engine's decoder by its number of scans, at the 4096-pixel side
// limit: the time and the peak memory of decoding a baseline stream, an ordinary progressive one
// (the JPEG library's own 10-scan progression) and streams of ever more scans, up to those the
// decoder took before its scan limit, with chroma at quarter and at full resolution. The dearest
// scans are refinements of all coefficients, so those are timed around the limit. The decoder alone (libjpeg-turbo, as the engine calls it) is
// timed for every stream; the engine's decode_jpeg then shows which it takes. Pictures: noise (the
// dearest to decode) and the astronaut portrait scaled up (an ordinary photo).
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench_picture.h"
#include "core/jpeg_codec.h"
#include "progressive_jpeg.h"
#include "step_timing.h"

namespace {

using Bytes = std::vector<unsigned char>;
using zev::testjpeg::ScanShape;

constexpr int kSide = zev::kMaxJpegSide;

// The decoding the engine made before it counted scans: the library's own limit of 500 scans only.
bool library_decode(const Bytes& jpeg, cv::Mat& out) {
    tjhandle decoder = tjInitDecompress();
    out.create(kSide, kSide, CV_8UC3);
    const int result = tjDecompress2(decoder, jpeg.data(), jpeg.size(), out.data, kSide, static_cast<int>(out.step[0]),
                                     kSide, TJPF_BGR, TJFLAG_LIMITSCANS);
    const bool decoded = result == 0 || tjGetErrorCode(decoder) == TJERR_WARNING;
    tjDestroy(decoder);
    return decoded;
}

// Peak memory, in MB, that one call of `step` adds: measured in a child process of its own.
template <typename Step>
double peak_mb(Step step) {
    const pid_t child = fork();
    if (child == 0) {
        step();
        _exit(0);
    }
    int status = 0;
    rusage with{};
    wait4(child, &status, 0, &with);
    const pid_t idle = fork();
    if (idle == 0) _exit(0);
    rusage without{};
    wait4(idle, &status, 0, &without);
    return static_cast<double>(with.ru_maxrss - without.ru_maxrss) / 1024.0;
}

struct Stream {
    std::string what;
    Bytes bytes;
};

// The picture as TurboJPEG writes it: baseline, or with the library's own progression.
Bytes tj_encoded(const cv::Mat& bgr, bool full_chroma, bool progressive) {
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(encoder, bgr.data, bgr.cols, static_cast<int>(bgr.step[0]), bgr.rows, TJPF_BGR,
                                   &jpeg, &size, full_chroma ? TJSAMP_444 : TJSAMP_420, 90,
                                   TJFLAG_ACCURATEDCT | (progressive ? TJFLAG_PROGRESSIVE : 0));
    Bytes bytes;
    if (result == 0) bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

std::vector<Stream> streams_of(const cv::Mat& picture, bool full_chroma) {
    std::vector<Stream> streams = {
        {"baseline", tj_encoded(picture, full_chroma, false)},
        {"progressive, 10 scans (the library's own)", tj_encoded(picture, full_chroma, true)},
    };
    for (const int scans : {12, static_cast<int>(zev::kMaxJpegScans), 24, zev::testjpeg::kMostRefinementScans}) {
        streams.push_back({"refinements, " + std::to_string(scans) + " scans",
                           zev::testjpeg::progressive_with_scans(picture, scans, 90, ScanShape::Refinements,
                                                                 full_chroma)});
    }
    for (const int scans : {64, zev::testjpeg::kMostProgressiveScans}) {
        streams.push_back({"bands, " + std::to_string(scans) + " scans",
                           zev::testjpeg::progressive_with_scans(picture, scans, 90, ScanShape::Bands, full_chroma)});
    }
    return streams;
}

void measure(const char* name, const cv::Mat& picture, bool full_chroma) {
    std::printf("\n%s, %dx%d, quality 90, chroma %s (scan limit %zu)\n", name, picture.cols, picture.rows,
                full_chroma ? "4:4:4" : "4:2:0", zev::kMaxJpegScans);
    for (const Stream& s : streams_of(picture, full_chroma)) {
        cv::Mat out;
        const std::string line = "  " + s.what + " (" + std::to_string(s.bytes.size() / 1024) + " kB)";
        const double ms = zev::bench::time_step(line.c_str(), [&] { library_decode(s.bytes, out); }, 5);
        const double mb = peak_mb([&] { library_decode(s.bytes, out); });
        cv::Mat engine;
        const zev::JpegDecode result = zev::decode_jpeg(s.bytes.data(), s.bytes.size(), engine);
        std::printf("    decoder alone %.0f ms, +%.0f MB at the peak; the engine: %s\n", ms, mb,
                    result == zev::JpegDecode::Ok ? "decodes it" : "refuses it");
    }
}

}  // namespace

int main() {
    cv::setNumThreads(1);
    cv::Mat noise(kSide, kSide, CV_8UC3);
    cv::randu(noise, 0, 256);
    cv::Mat photo;
    cv::resize(zev::bench::face_picture(), photo, cv::Size(kSide, kSide), 0, 0, cv::INTER_CUBIC);
    for (const bool full_chroma : {false, true}) {
        measure("noise", noise, full_chroma);
        measure("astronaut portrait scaled up", photo, full_chroma);
    }
    return 0;
}
