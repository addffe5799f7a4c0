// The almanac loader's start, page step, completion and abort.
#include "app/monitor/almanac_loader.h"

#include <cstddef>
#include <cstring>

#include "platform/edition.h"
#include "sensor/codecs.h"

namespace monitor {
namespace {

// The place of a later page in an initialization data record.
uint8_t* place(GpsInitData& d, PageKind kind) {
  switch (kind) {
    case PageKind::kUtc: return d.utc_page;
    case PageKind::kIonosphere: return d.ionosphere_page;
    case PageKind::kHealth: return d.health_page;
    case PageKind::kAlmanac: break;
  }
  return nullptr;
}
// The requests after the 32 almanac pages, by page index.
// clang-format off
struct LaterRequest {
  int index;
  PageKind kind;
  const char* failure;
  const char* progress;
};
constexpr LaterRequest kLaterRequests[] = {
    // index  page                    failure text                        progress text
    {32, PageKind::kUtc,        "Failure requesting UTC Page !!",   kAlmanacUtcRequested},
    {33, PageKind::kIonosphere, "Failure requesting Ion Page !!",   kAlmanacIonRequested},
    {34, PageKind::kHealth,     "Failure requesting Health Page!",  kHealthRequested},
};
// clang-format on
static_assert(kLaterRequests[0].index == 32 && kLaterRequests[2].index == 34);
constexpr const char* kFirstPageFailure = "\003Failure requesting SV Page!";
constexpr const char* kPageFailure = "Failure requesting SV Page !!!";

// The page area, mask and flags of an initialization data record: the
// 35 page places from offset 0, then the mask and the three flags.
constexpr std::size_t kPageAreaSize = offsetof(GpsInitData, last_latitude);
static_assert(kPageAreaSize == 35 * kInitPageSlotSize);

void copyAlmanacPart(GpsInitData& to, const GpsInitData& from) {
  std::memcpy(&to, &from, kPageAreaSize);
  to.almanac_mask = from.almanac_mask;
  to.health_valid = from.health_valid;
  to.ionosphere_valid = from.ionosphere_valid;
  to.utc_valid = from.utc_valid;
}

}  // namespace

uint8_t pageTypeOf(PageKind kind) {
  switch (kind) {
    case PageKind::kAlmanac: return PAGE_ALMANAC;
    case PageKind::kUtc: return PAGE_UTC;
    case PageKind::kIonosphere: return PAGE_IONOSPHERE;
    case PageKind::kHealth: return PAGE_HEALTH;
  }
  return 0;
}

void AlmanacLoader::status(const std::string& text) { out_.write({kAlmanacStatusAt, text, Role::kNormal}); }

bool AlmanacLoader::request(PageKind kind, uint8_t sv, uint8_t* slot) {
  answer_ = SystemDataPage{};
  expected_type_ = pageTypeOf(kind);
  expected_sv_ = sv;
  target_ = slot;
  handle_ = sensor_.requestPage(kind, sv, reinterpret_cast<uint8_t*>(&answer_), &page_request_,
                                &page_arrived_);
  return handle_ != nullptr;
}

bool AlmanacLoader::takeAnswer() {
  if (sensor_.take(&page_arrived_) == 0) return false;
  // Another page than the one asked for is not taken: the load waits.
  if (answer_.page_type != expected_type_) return false;
  if (expected_type_ == PAGE_ALMANAC && answer_.sv != expected_sv_) return false;
  std::memcpy(target_, &answer_, kInitPageSlotSize);
  return true;
}

void AlmanacLoader::fail(const char* pcText) {
  // The state is settled before the box opens: the idle steps go on inside it.
  loading_ = false;
  handle_ = nullptr;
  out_.errorBox(pcText);
}

void AlmanacLoader::start() {
  if (!complete_) complete_ = sensor_.almanacOk();
  if constexpr (fd::kEdition106) {
    if (!complete_) status(kAlmanacNotAvailable);
  } else {
    out_.write({kAlmanacStateAt, almanacStateText(complete_), Role::kNormal});
  }
  if (!complete_ || loading_) return;

  loading_ = true;
  sensor_.take(&page_arrived_);
  index_ = 0;
  work_.almanac_mask = 0;
  work_.health_valid = work_.ionosphere_valid = work_.utc_valid = 0;
  if (!request(PageKind::kAlmanac, 1, almanacSlot(0))) return fail(kFirstPageFailure);
  out_.write(almanacPageStatus(index_ + 1));
}

void AlmanacLoader::pageStep() {
  if (!loading_ || !takeAnswer()) return;
  const int k = index_;
  if (k >= 1 && k <= 32) work_.almanac_mask |= uint32_t{1} << (k - 1);
  if (k == 33) work_.utc_valid = 1;
  if (k == 34) work_.ionosphere_valid = 1;
  if (k == kLastIndex) return finish();
  if (k > kLastIndex) return;

  if (k < 32) {
    // With k = 0 satellite 1 is asked a second time; its first answer is
    // not counted.
    if (!request(PageKind::kAlmanac, static_cast<uint8_t>(k + 1), almanacSlot(k))) return fail(kPageFailure);
    out_.write(almanacPageStatus(k + 1));
  } else {
    const LaterRequest& r = kLaterRequests[k - 32];
    if (!request(r.kind, 0, place(work_, r.kind))) return fail(r.failure);
    status(r.progress);
  }
  ++index_;
}

void AlmanacLoader::finish() {
  work_.health_valid = 1;
  loading_ = false;
  handle_ = nullptr;
  status(fd::kEdition106 ? std::string(kAlmanacLoadCompleted) : blanks(kStatusWidth));
  if (gps_almanac_complete(&work_) != 1) return;
  copyAlmanacPart(stored_, work_);
}

void AlmanacLoader::abort() {
  if (!loading_) return;
  // Cancelled first, so no late answer raises the flag after it is cleared.
  sensor_.cancel(handle_);
  handle_ = nullptr;
  loading_ = false;
  sensor_.take(&page_arrived_);
  complete_ = false;
  status(fd::kEdition106 ? std::string(kAlmanacLoadAborted) : blanks(kStatusWidth));
}

}  // namespace monitor
