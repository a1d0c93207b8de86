// The session's pixels: the loupe on the file's own pixels, the readout, and
// the regions at the file's resolution they are read from.
#include "window/CalibrationSession.h"
#include "window/Layout.h"
#include "window/LoupeImage.h"
#include "window/LoupePlacement.h"
#include "window/Readout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quenz {

namespace {

// A region this wide and high around what is needed: nudges and short drags
// stay inside it, and reading it costs little more than the pixels shown.
constexpr int kRegionSide = 256;

// Where a region starts along one axis: its middle on the middle of the needed span, then pushed
// back onto the file. For first 1000, span 24 and file size 4000 that is 1000 + 12 - 128 = 884;
// for first 10 it would be -106 and becomes 0. A file shorter than 256 is taken whole, from 0.
int Around(int first, int span, int fileSize)
{
    const int side = std::min(kRegionSide, fileSize);
    return std::clamp(first + span / 2 - side / 2, 0, fileSize - side);
}

} // namespace

// Swaps the reduced picture for the one detailSource_ yields, at most once per source: the source
// is emptied before it is called, so an empty result is not asked for again.
void CalibrationSession::ensureDetail(SessionView& view)
{
    if (!detailSource_ || picture_->fullResolution())
        return;
    // The finer pixels replace the coarse ones for good.
    const auto source = std::exchange(detailSource_, nullptr);
    if (Picture detail = source(); !detail.empty()) {
        // What describes the file is carried over from the old picture, so file coordinates and
        // sample counts mean the same after the swap. It must be copied before picture_ is
        // replaced.
        detail.fullSize = picture_->fullSize;
        detail.sampleChannels = picture_->sampleChannels;
        detail.sampleBits = picture_->sampleBits;
        detail.orientationNotApplied = picture_->orientationNotApplied;
        detail.file = picture_->file;
        // A new object, not a change in place: whoever still shares the old picture keeps it
        // unchanged.
        picture_ = std::make_shared<const Picture>(std::move(detail));
        view.finerPixels = picture_;
    }
}

// The pointer looks into regions_ and holds only until a region is added or dropped. Where two
// overlap, the older one answers.
const FileRegion* CalibrationSession::regionHolding(int x, int y) const
{
    for (const FileRegion& region : regions_)
        if (region.rect.contains(x, y))
            return &region;
    return nullptr;
}

// Gives nothing outside the file, so callers may ask past its edges. The mask leaves the 24 bits
// of colour.
std::optional<std::uint32_t> CalibrationSession::filePixel(int x, int y) const
{
    const Picture& picture = *picture_;
    if (x < 0 || y < 0 || x >= picture.fullSize.width || y >= picture.fullSize.height)
        return std::nullopt;
    if (!picture.fullResolution())
        if (const FileRegion* region = regionHolding(x, y))
            return region->pixel(x, y) & 0xFFFFFF;
    // At full resolution, or the reduced pixels until the region comes.
    return picture.colourOfFilePixel(x, y);
}

// Asks for a region around the needed pixels unless one kept region holds them all. One request at
// a time: while one is pending, or after a failure, nothing is asked.
void CalibrationSession::wantRegion(SessionView& view, FileRect needed)
{
    const PixelSize file = picture_->fullSize;
    // The needed part cut to the file: left -5 and width 24 end at 18, which leaves left 0 and
    // width 19. Wholly off the file, the width or height comes out at zero or less.
    const FileRect onFile{std::max(needed.left, 0), std::max(needed.top, 0),
                          std::min(needed.right(), file.width - 1) - std::max(needed.left, 0) + 1,
                          std::min(needed.bottom(), file.height - 1) - std::max(needed.top, 0) + 1};
    if (onFile.width <= 0 || onFile.height <= 0 || !picture_->file || regionsFailed_ ||
        regionPending_)
        return;
    for (const FileRegion& region : regions_)
        if (region.rect.contains(onFile))
            return;
    const FileRect rect{Around(onFile.left, onFile.width, file.width),
                        Around(onFile.top, onFile.height, file.height),
                        std::min(kRegionSide, file.width), std::min(kRegionSide, file.height)};
    // Numbers count up from 1, since 0 stands for no request. A late answer to an older request
    // thus never matches the pending one.
    regionPending_ = ++lastRegionRequest_;
    view.regionWanted = RegionRequest{regionPending_, picture_->file, rect};
}

// Clearing the pending number makes a late answer count for nothing, even if the cancel comes too
// late. The failure is forgotten too, so regions may be asked for again.
void CalibrationSession::forgetRegions(SessionView& view)
{
    regions_.clear();
    regionsFailed_ = false;
    if (regionPending_)
        view.cancelRegion = true;
    regionPending_ = 0;
}

SessionView CalibrationSession::regionArrived(std::uint64_t request, FileRegion region)
{
    SessionView view;
    if (request != regionPending_ || request == 0)
        return view; // for a picture since replaced, or already given up
    const std::size_t cells = std::size_t(region.rect.width) * std::size_t(region.rect.height);
    const PixelSize file = picture_->fullSize;
    // Checked before the region is kept, because samplesAt indexes the samples with no check of
    // its own. A 256x256 region with 3 channels must bring 65536 pixels and 196608 samples.
    if (region.rect.width <= 0 || region.rect.height <= 0 || region.rect.left < 0 ||
        region.rect.top < 0 || region.rect.left + region.rect.width > file.width ||
        region.rect.top + region.rect.height > file.height || region.pixels.size() != cells ||
        region.samples.size() != cells * std::size_t(picture_->sampleChannels))
        return regionFailed(request);
    // Cleared before the drawing below, which may want another region; wantRegion would ask for
    // none while this one still counted as pending.
    regionPending_ = 0;
    // Two kept: the loupe's and the pointer's, which may lie apart.
    if (regions_.size() >= 2)
        regions_.erase(regions_.begin());
    regions_.push_back(std::move(region));
    if (loupeShown_)
        drawLoupe(view, state_.center());
    readout_.clear(); // told again, now with the file's own pixels
    showReadout(view);
    return view;
}

// A failure of a request no longer pending is ignored. Otherwise no region is asked for until
// forgetRegions.
SessionView CalibrationSession::regionFailed(std::uint64_t request)
{
    if (request == regionPending_ && request != 0) {
        regionPending_ = 0;
        // The reduced pixels stay; asking again and again would cost as much.
        regionsFailed_ = true;
    }
    return {};
}

void CalibrationSession::showLoupe(SessionView& view, CenterPoint center)
{
    drawLoupe(view, center);
    view.hideLoupe = false;
    loupeShown_ = true;
    view.linger = LingerTimer::Start;
}

void CalibrationSession::drawLoupe(SessionView& view, CenterPoint center)
{
    // First, since it may replace picture_ with one at full resolution, which needs no region for
    // the loupe.
    ensureDetail(view);
    const FileRect mark = FileRangeAt(center, picture_->fullSize, state_.bounds());
    LoupeView loupe;
    loupe.image = loupe::Image([this](int x, int y) { return filePixel(x, y); }, mark);
    loupe.at = LoupePlace(layout::PictureView, state_.pointOf(center), {loupe::Side, loupe::Side});
    loupe.center = center;
    loupe.mark = mark;
    view.loupe = std::move(loupe);
    // The loupe is already drawn from the pixels at hand; regionArrived draws it again with the
    // finer ones.
    if (!picture_->fullResolution())
        wantRegion(view, loupe::ShownPixels(mark));
}

void CalibrationSession::hideLoupe(SessionView& view)
{
    view.loupe.reset();
    view.hideLoupe = true;
    view.linger = LingerTimer::Stop;
    loupeShown_ = false;
}

// Sets the caller's flag. Letting go starts the linger time anew, but only while a loupe is shown;
// taking hold leaves the timer alone.
void CalibrationSession::holdLoupe(SessionView& view, bool& held, bool now)
{
    held = now;
    if (!now && loupeShown_)
        view.linger = LingerTimer::Start;
}

// The samples come only from regions, so even a picture at full resolution may ask for one here.
// Until it arrives the list is empty, and regionArrived then tells the readout again.
std::vector<int> CalibrationSession::samplesAt(SessionView& view, int x, int y)
{
    const int channels = picture_->sampleChannels;
    if (channels <= 0)
        return {};
    const FileRegion* region = regionHolding(x, y);
    if (!region) {
        wantRegion(view, {x, y, 1, 1});
        return {};
    }
    // Samples lie row by row, channels together. In a region at left 884, top 0, width 256 with 3
    // channels, pixel 890,2 starts at (2 * 256 + 6) * 3 = 1554.
    const std::size_t at = (std::size_t(y - region->rect.top) * std::size_t(region->rect.width) +
                            std::size_t(x - region->rect.left)) *
                           std::size_t(channels);
    return {region->samples.begin() + std::ptrdiff_t(at),
            region->samples.begin() + std::ptrdiff_t(at + std::size_t(channels))};
}

// Tells of the pixel under the pointer, or of the whole picture and its center when the pointer is
// off it.
void CalibrationSession::showReadout(SessionView& view)
{
    const Picture& picture = *picture_;
    const CenterBounds bounds = state_.bounds();
    std::optional<CenterPoint> under;
    if (pointer_)
        under = state_.centerUnder(pointer_->first, pointer_->second);
    std::string text;
    if (under) {
        const FileRect range = FileRangeAt(*under, picture.fullSize, bounds);
        // The file pixel right under the pointer, one of those the center
        // pixel stands for.
        const LayoutRect drawn = state_.drawnPicture();
        const auto pointed = [](double at, int first, int fileSize, int boundsSize, int low,
                                int high) {
            // Two center pixels to a layout unit, scaled to the file: 100.5 units into a picture
            // 4000 wide with bounds 800 wide gives 2 * 100.5 * 4000 / 800 = 1005. The clamp keeps
            // rounding from leaving the range told beside it.
            const double pixel = std::floor(2 * (at - first) * fileSize / boundsSize);
            return std::clamp(int(pixel), low, high);
        };
        const int x = pointed(pointer_->first, drawn.left, picture.fullSize.width, bounds.width,
                              range.left, range.right());
        const int y = pointed(pointer_->second, drawn.top, picture.fullSize.height, bounds.height,
                              range.top, range.bottom());
        const std::uint32_t colour = filePixel(x, y).value_or(0);
        text = PointerReadoutText(*under, range, RgbOf(colour), samplesAt(view, x, y));
    } else {
        text = PictureReadoutText(
            picture.fullSize, FileRangeAt(state_.center(), picture.fullSize, bounds),
            ScaleText(picture.fullSize, bounds), picture.orientationNotApplied);
    }
    // Only a changed text goes to the view. The copy is kept before the text is moved away.
    if (text != readout_) {
        readout_ = text;
        view.readout = std::move(text);
    }
}

} // namespace quenz
