#include "progressive_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace zev::testjpeg {

namespace {

struct FailureExit {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void fail(j_common_ptr info) { std::longjmp(reinterpret_cast<FailureExit*>(info->err)->back, 1); }

jpeg_scan_info scan(int component, int first, int last, int high, int low) {
    jpeg_scan_info s{};
    s.comps_in_scan = 1;
    s.component_index[0] = component;
    s.Ss = first;
    s.Se = last;
    s.Ah = high;
    s.Al = low;
    return s;
}

// `count` AC scans of one component: up to 63 bands that share coefficients 1 to 63 out, beyond
// that single coefficients of which the first ones are sent in two passes.
void band_scans(std::vector<jpeg_scan_info>& script, int c, int count) {
    const int bands = count < 63 ? count : 63;
    const int twice = count - bands;  // bands sent in two passes
    for (int b = 0; b < bands; ++b) {
        const int first = 1 + b * 63 / bands;
        const int last = (b + 1) * 63 / bands;
        if (b < twice) {
            script.push_back(scan(c, first, last, 0, 1));
            script.push_back(scan(c, first, last, 1, 0));
        } else {
            script.push_back(scan(c, first, last, 0, 0));
        }
    }
}

// `count` AC scans of one component over all 63 coefficients: the first sends all but the low
// count - 1 bits, each refinement one bit more.
void refinement_scans(std::vector<jpeg_scan_info>& script, int c, int count) {
    script.push_back(scan(c, 1, 63, 0, count - 1));
    for (int bit = count - 1; bit >= 1; --bit) script.push_back(scan(c, 1, 63, bit, bit - 1));
}

// One DC scan of all three components, then the AC scans shared out among the components.
std::vector<jpeg_scan_info> scan_script(int scans, ScanShape shape) {
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = 3;
    for (int c = 0; c < 3; ++c) dc.component_index[c] = c;
    script.push_back(dc);
    const int ac = scans - 1;
    for (int c = 0; c < 3; ++c) {
        const int count = ac / 3 + (c < ac % 3 ? 1 : 0);
        if (shape == ScanShape::Bands) {
            band_scans(script, c, count);
        } else {
            refinement_scans(script, c, count);
        }
    }
    return script;
}

// Kept apart from anything with a destructor: the library's failures come back through longjmp.
bool write_jpeg(const cv::Mat& bgr, const std::vector<jpeg_scan_info>& script, int quality, bool full_chroma,
                unsigned char** out, unsigned long* size) {
    jpeg_compress_struct info{};
    FailureExit failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = fail;
    if (setjmp(failure.back) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(bgr.cols);
    info.image_height = static_cast<JDIMENSION>(bgr.rows);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (full_chroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr.ptr<unsigned char>(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<unsigned char> progressive_with_scans(const cv::Mat& bgr, int scans, int quality, ScanShape shape,
                                                  bool full_chroma) {
    const int most = shape == ScanShape::Bands ? kMostProgressiveScans : kMostRefinementScans;
    if (bgr.empty() || bgr.type() != CV_8UC3 || scans < 4 || scans > most) return {};
    const std::vector<jpeg_scan_info> script = scan_script(scans, shape);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> bytes;
    if (write_jpeg(bgr, script, quality, full_chroma, &buffer, &size) && buffer != nullptr) {
        bytes.assign(buffer, buffer + size);
    }
    std::free(buffer);
    return bytes;
}

}  // namespace zev::testjpeg
