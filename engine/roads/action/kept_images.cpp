// The action road's kept images: the two keepers that offer each frame's face crop to the collected
// and processed queues, and the retrievals that hand the kept crops out as JPEG records.
#include <cstdio>
#include <cstring>
#include <new>
#include <opencv2/imgproc.hpp>

#include "core/engine_clock.h"
#include "core/engine_log.h"
#include "core/image_release.h"
#include "core/jpeg_codec.h"
#include "core/output_size.h"
#include "core/run_state.h"
#include "roads/action/kept_crop.h"
#include "roads/action/kept_images.h"

namespace {

// Used only in log lines. The one-picture limit comes from offer_kept replacing the queue's entry.
constexpr int kMaxSavedImages = 1;  // each queue keeps one picture

// A crop is collected only with the full landmark set, on even frame counts, and for a face whose
// corner is at least 1 and whose sides are positive.
bool offered_collected(const Info& info, int frame_count, const cv::Rect& face) {
    return info.land_mark_count == ZEVORAN_LANDMARK_COUNT && frame_count % 2 == 0 && face.x >= 1 && face.y >= 1 &&
           face.width >= 1 && face.height >= 1;
}

// The first frame, every even frame and every odd frame that told something are offered.
bool offered_processed(const Info& info, int frame_count, int code) {
    // Example: frame 1 is offered whatever the code. Frame 3 with FACE_PROCESS or FACE_NO_READY is
    // skipped, while frame 3 with any other code, and frame 4, are offered.
    if (info.land_mark_count != ZEVORAN_LANDMARK_COUNT) return false;
    const bool quiet_odd = frame_count % 2 == 1 && frame_count >= 3 && (code == FACE_NO_READY || code == FACE_PROCESS);
    return !quiet_odd;
}

// Wording of one retrieval's log lines.
struct RetrievalTexts {
    // Each field is the format for the matching step of drain_queue, so both tables must keep the
    // same arguments in the same order.
    const char* size;
    const char* cannot_encode;
    const char* keypoint00;
    const char* facerect;
    const char* keypoint73;
    const char* saved;
    const char* mouth_top;
    const char* eye_center;
    const char* blur;
    const char* exception;
    const char* ret;
};

const RetrievalTexts kCollectedTexts = {
    "get_collected_images:image size %d %d %d",
    "collected Cannot encode jpeg image",
    "collected keypoint 00: %0.1f-%0.1f",
    "collected facerect: %0.1f-%0.1f",
    "collected keypoint 73: %0.1f-%0.1f",
    "collected saved image H:%d W:%d scale: %f EncodedSize: %d",
    "collected mouth_top %f %f",
    "collected eye_center %f %f",
    "collected image blur score %f",
    "get_collected_images encode image Exception",
    "collected ret no:%d type: %d",
};

const RetrievalTexts kProcessedTexts = {
    "processed size %d %d %d",
    "get_processed_images Cannot encode jpeg image",
    "processed keypoint 00: %0.1f-%0.1f",
    "processed facerect: %0.1f-%0.1f",
    "processed keypoint 73: %0.1f-%0.1f",
    "processed saved image H:%d W:%d scale: %f EncodedSize: %d",
    "processed mouth_top %f %f",
    "processed eye_center %f %f",
    "processed image blur score %f",
    "get_processed_images encode image Exception",
    "processed ret no:%d type: %d",
};

// Drains `queue` into at most `max_count` records of `images`; returns the number written. The queue
// is empty afterwards whatever happens, also for pictures beyond max_count or that failed.
int drain_queue(ImageQueue& queue, int width, int max_count, Image* images, bool processed,
                const zev::LogIdentity& signature) {
    // The processed flag picks the wording and also decides whether a name is copied and extra
    // lines are logged.
    const RetrievalTexts& t = processed ? kProcessedTexts : kCollectedTexts;
    // Without an array nothing can be written: the pictures are dropped like those beyond max_count.
    if (images == nullptr) max_count = 0;
    int n = 0;
    try {
        while (!queue.empty()) {
            // The element is popped before the count check, so pictures beyond max_count are used
            // up and lost rather than left for a later call.
            const ImageElem elem = queue.top();
            queue.pop();
            if (n >= max_count) continue;
            ZLOG_AS(signature, t.size, elem.image.cols, elem.image.rows, elem.image.rows);
            if (processed) ZLOG_AS(signature, "get_processed_images writed_num: %d", n);

            cv::Mat picture = elem.image;
            double f = 1.0;
            // f scales the stored coordinates along with the picture. A 500x400 crop resized to
            // width 250 gives f = 0.5, which halves the face box and the points; when output_size
            // keeps the size, f stays 1.
            const cv::Size out = zev::output_size(elem.image.size(), width);
            if (out != elem.image.size()) {
                cv::resize(elem.image, picture, out, 0, 0, cv::INTER_LINEAR);
                f = static_cast<double>(out.width) / elem.image.cols;
            }
            if (width >= 1 && processed) ZLOG_AS(signature, "get_processed_images imwrite: %d", n);
            std::vector<unsigned char> jpeg;
            // A picture that fails to encode is dropped without taking a record slot, so n counts
            // only the records written.
            if (!zev::encode_jpeg(picture, jpeg)) {
                ZLOG_AS(signature, "%s", t.cannot_encode);
                continue;
            }
            unsigned char* data = zev::copy_to_engine_buffer(jpeg);
            // The throw leaves the loop through the catch below. The queue is still cleared
            // afterwards, and records already written stay counted.
            if (data == nullptr) throw std::bad_alloc();

            Image& r = images[n];
            r.data = data;
            // The record holds encoded JPEG bytes: size is the byte count, and height, width and
            // channels are set to 1 rather than to pixel sizes.
            r.height = 1;
            r.width = 1;
            r.channels = 1;
            r.size = static_cast<int>(jpeg.size());
            for (int i = 0; i < 4; ++i) r.face_rect[i] = static_cast<float>(elem.face_rect[i] * f);
            for (int i = 0; i < 2; ++i) {
                r.eye_center[i] = static_cast<float>(elem.eye_center[i] * f);
                r.mouth_top[i] = static_cast<float>(elem.mouth_top[i] * f);
            }
            r.type = elem.type;
            for (int i = 0; i < ZEVORAN_LANDMARK_COUNT; ++i) {
                r.key_points[i][0] = static_cast<float>(elem.key_points[i][0] * f);
                r.key_points[i][1] = static_cast<float>(elem.key_points[i][1] * f);
                if (i == 0) {
                    ZLOG_AS(signature, t.keypoint00, r.key_points[0][0], r.key_points[0][1]);
                    ZLOG_AS(signature, t.facerect, r.face_rect[0], r.face_rect[1]);
                    ZLOG_AS(signature, t.facerect, r.face_rect[2], r.face_rect[3]);
                } else if (i == 73) {
                    ZLOG_AS(signature, t.keypoint73, r.key_points[73][0], r.key_points[73][1]);
                }
            }
            // Only processed crops carry a name; collected records leave the caller's name field
            // untouched.
            if (processed) std::memcpy(r.name, elem.name, sizeof r.name);
            ++n;
            ZLOG_AS(signature, t.saved, picture.rows, picture.cols, f, r.size);
            ZLOG_AS(signature, t.mouth_top, r.mouth_top[0], r.mouth_top[1]);
            ZLOG_AS(signature, t.eye_center, r.eye_center[0], r.eye_center[1]);
            ZLOG_AS(signature, t.blur, elem.score);
        }
    } catch (...) {
        ZLOG_AS(signature, "%s", t.exception);
    }
    // Clearing after the loop empties the queue even when an exception ended the drain early.
    zev::clear_queue(queue);
    // images is read only for k below n, and n stays 0 when images is null.
    for (int k = 0; k < n; ++k) ZLOG_AS(signature, t.ret, k, images[k].type);
    return n;
}

}  // namespace

namespace zev {

int KeptImages::facedet_alive_collect(Image* image, const zev::FrameView& frame, int aliveResult, cv::Rect& face,
                                      int frame_count, Info* info) {
    const zev::LogIdentity& sig = zev::log_identity::kFacedetAliveCollect;
    const double start = now_ms();
    // aliveResult -1 is the only case that returns 0; every other path, failures included, returns
    // 1.
    if (aliveResult == -1) {
        // The action sequence starts over: so does the picture of it.
        zev::clear_queue(collected_image_queue_);
        info->collected_image_count = 0;
        return 0;
    }
    // The count is written before the offer, so it is set even when the frame is not offered.
    info->collected_image_count = static_cast<int>(collected_image_queue_.size());
    ZLOG_AS(sig, "collecting condition big_rect: %d %d %d %d,lm num: %d,gnum: %d,frame: %d", face.x, face.y, face.width,
            face.height, info->land_mark_count, zev::action_run().pic_alive(), frame_count);
    if (offered_collected(*info, frame_count, face)) {
        ZLOG_AS(sig, "collecting image");
        ZLOG_AS(sig, "input image:  %d(H) %d(W) %d(C)", image->height, image->width, image->channels);
        try {
            ZLOG_AS(sig, "collecting image_color: %d(H) %d(W) %d(C)", frame.rows(), frame.cols(), frame.channels());
            const cv::Rect rect = zev::kept_crop_rect(frame.size(), face);
            ZLOG_AS(sig, "collecting big_rect: %d %d %d %d", face.x, face.y, face.width, face.height);
            ZLOG_AS(sig, "collecting target_rect: %d %d %d %d", rect.x, rect.y, rect.width, rect.height);
            ZLOG_AS(sig, "collecting max_saved_image_num_: %d", kMaxSavedImages);
            ImageElem elem = zev::make_kept_crop(frame, rect, face, *info);
            const int score = m_rater.rate(elem.image, zev::log_identity::kIsblurRegister);
            ZLOG_AS(sig, "collecting score: %d", score);
            // This is read before the offer because offering changes whether the queue is empty.
            // mark_replaced fires only when an earlier crop gave way, never for the first one.
            const bool replacing = !collected_image_queue_.empty();
            if (zev::offer_kept(collected_image_queue_, std::move(elem), score, sig, "collecting last score: %d") &&
                replacing) {
                zev::action_run().mark_replaced();
            }
        } catch (...) {
            info->collected_image_count = static_cast<int>(collected_image_queue_.size());
            ZLOG_AS(sig, "Image Read Exception!");
            return 1;
        }
        info->collected_image_count = static_cast<int>(collected_image_queue_.size());
    }
    ZLOG_AS(sig, "#1 collect numb: %d", info->collected_image_count);
    ZLOG_AS(sig, "collect time: %f ms", now_ms() - start);
    return 1;
}

int KeptImages::facedet_processed_img(Image* image, const zev::FrameView& frame, int code, cv::Rect& face,
                                      int frame_count, Info* info) {
    const zev::LogIdentity& sig = zev::log_identity::kFacedetProcessedImg;
    const double start = now_ms();
    // The processed queue is fed on more frames than the collected one and is not cleared when the
    // sequence restarts.
    if (offered_processed(*info, frame_count, code)) {
        ZLOG_AS(sig, "facedet_processed_img");
        ZLOG_AS(sig, "processed input image:  %d(H) %d(W) %d(C)", image->height, image->width, image->channels);
        bool rated = false;
        try {
            ZLOG_AS(sig, "processed image_color: %d(H) %d(W) %d(C)", frame.rows(), frame.cols(), frame.channels());
            const cv::Rect rect = zev::kept_crop_rect(frame.size(), face);
            ZLOG_AS(sig, "processed big_rect: %d %d %d %d", face.x, face.y, face.width, face.height);
            ZLOG_AS(sig, "processed target_rect: %d %d %d %d", rect.x, rect.y, rect.width, rect.height);
            ZLOG_AS(sig, "processed max_saved_image_num_: %d", kMaxSavedImages);
            // An empty crop rectangle skips cropping and rating, and the count is then not
            // rewritten.
            if (rect.width >= 1 && rect.height >= 1) {
                ImageElem elem = zev::make_kept_crop(frame, rect, face, *info);
                // The name is the time string plus ".jpg", truncated by snprintf to fit the field.
                std::snprintf(elem.name, sizeof elem.name, "%s.jpg", GetTimeStr2().c_str());
                // Rated under a different log identity from the collected crop.
                const int score = m_rater.rate(elem.image, zev::log_identity::kIsblur);
                ZLOG_AS(sig, "processed score: %d", score);
                zev::offer_kept(processed_image_queue_, std::move(elem), score, sig, "processed last score: %d");
                // rated means a crop was offered, not that it was kept; the count written next
                // also reflects a refusal.
                rated = true;
            }
        } catch (...) {
            info->processed_image_count = static_cast<int>(processed_image_queue_.size());
            ZLOG_AS(sig, "processed Image Read Exception!");
            return 1;
        }
        if (rated) {
            ZLOG_AS(sig, "processed processed_image_queue_.size(): %d",
                    static_cast<int>(processed_image_queue_.size()));
            info->processed_image_count = static_cast<int>(processed_image_queue_.size());
        }
    }
    // When the frame was not offered, the count logged is whatever info already held.
    ZLOG_AS(sig, "processed image count: %d", info->processed_image_count);
    ZLOG_AS(sig, "processed image times: %f ms", now_ms() - start);
    return 1;
}

// Unlike the processed retrieval, this writes no log lines of its own and uses the caller's log
// identity.
int KeptImages::drain_collected(int width, int maxCount, Image* images, const zev::LogIdentity& signature) {
    return drain_queue(collected_image_queue_, width, maxCount, images, false, signature);
}

// Hands out the processed crop, bracketed by log lines giving the queue size, maxCount and the
// number written.
int KeptImages::get_processed_images(int width, int maxCount, Image* images) {
    const zev::LogIdentity& sig = zev::log_identity::kGetProcessedImages;
    ZLOG_AS(sig, "get_processed_images queue size: %d", static_cast<int>(processed_image_queue_.size()));
    ZLOG_AS(sig, "get_processed_images maxCount%d", maxCount);
    const int n = drain_queue(processed_image_queue_, width, maxCount, images, true, sig);
    ZLOG_AS(sig, "get_processed_images all writed_num  %d .....", n);
    return n;
}

}  // namespace zev
