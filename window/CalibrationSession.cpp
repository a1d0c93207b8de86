/*
 * Turns each user action into a change of the session's state and a SessionView that tells the
 * window what to show; nothing here draws by itself. A verb starts with an empty view, changes
 * state_, then passes the view through helpers that fill in the frame, center field, loupe and
 * readout from that state. Steps that may meet a platform error run inside guarded, which reports
 * into the same view, and view.after() takes what must wait until a message box is closed. The
 * constructor only stores its arguments, so start comes first: it gives state_ the picture's drawn
 * size.
 */
#include "window/CalibrationSession.h"

#include "calibration/Threshold.h"
#include "platform/ErrorReport.h"
#include "window/ChosenFile.h"
#include "window/Layout.h"
#include "window/LoupeImage.h"
#include "window/LoupePlacement.h"
#include "window/Readout.h"
#include "window/ViewMessages.h"

#include <cmath>
#include <utility>

namespace quenz {

namespace {

constexpr std::string_view kCenterRestoredMessage = "中心点已恢复默认，需要保存后生效!";

} // namespace

std::optional<CenterStep> NudgeFor(Arrow arrow, KeyModifiers modifiers)
{
    // Tested before Shift, so Alt with Shift is no nudge either.
    if (modifiers.alt)
        return std::nullopt;
    return NudgeStep(arrow, modifiers.shift);
}

CalibrationSession::CalibrationSession(std::shared_ptr<const Picture> picture,
                                       std::filesystem::path configPath, char32_t decimalSymbol,
                                       std::string localeName)
    : picture_(std::move(picture)), configPath_(std::move(configPath)),
      decimalSymbol_(decimalSymbol), localeName_(std::move(localeName))
{
}

bool CalibrationSession::guarded(SessionView& view, const std::function<void()>& step)
{
    ViewMessages errors(view, true);
    bool finished = false;
    // The flag is set after the step, so a reported error leaves it false. A step that returns
    // early still counts as finished, which newPicture has to allow for.
    RunReported(errors, [&] {
        step();
        finished = true;
    });
    return finished;
}

SessionView CalibrationSession::start()
{
    SessionView view;
    view.fields[controls::Role::CenterField] = std::string(kDefaultCenterText);
    view.fields[controls::Role::ThresholdField] = DefaultThresholdText(decimalSymbol_);
    view.thresholdRestoreDescription = thresholdRestoreDescription();
    placeHandle(view, true);
    pictureChanged(view);
    // The fields already hold their defaults, so an error while reading saved values adds its
    // report and the start view is still returned.
    guarded(view, [&] { showSavedValues(view); });
    // Described last, from the center as the steps above leave it.
    describeHandle(view);
    return view;
}

void CalibrationSession::pictureChanged(SessionView& view)
{
    const PixelSize file = picture_->fullSize;
    // Comes first because the readout texts below are measured with state_.bounds().
    state_.setDrawnSize(DrawnPictureSize(file, layout::PictureView.size()));
    forgetRegions(view);
    view.readoutTexts = WidestReadoutTexts(
        file, state_.bounds(),
        {picture_->orientationNotApplied, picture_->sampleChannels, picture_->sampleBits});
    view.newPicture = picture_;
    // The size of the file, not of the pixels decoded from it, which may be fewer.
    view.pictureDescription =
        std::to_string(file.width) + "×" + std::to_string(file.height) + " 像素";
    showReadout(view);
}

void CalibrationSession::placeHandle(SessionView& view, bool shown)
{
    // Remembered so that restoreFrame can move the handle without changing whether it is shown.
    handleShown_ = shown;
    view.handle = HandleView{state_.frame(), shown};
}

void CalibrationSession::drawFrame(SessionView& view)
{
    placeHandle(view, true);
    // Keeps the rectangle last drawn apart from the handle's current one: frameFocus sends it
    // again to change the focus ring without moving the drawn frame.
    drawnFrame_ = state_.frame();
    view.frame = FrameView{drawnFrame_, frameFocused_};
    describeHandle(view);
}

void CalibrationSession::describeHandle(SessionView& view)
{
    const CenterPoint center = state_.center();
    view.handleDescription = "中心点" + CenterText(center.x, center.y) + "，方向键移动";
}

void CalibrationSession::showCenterField(SessionView& view)
{
    const CenterPoint center = state_.center();
    view.fields[controls::Role::CenterField] = CenterText(center.x, center.y);
}

// Moves the handle and the field but doesn't draw the frame. Callers do that themselves, either at
// once or in view.after().
void CalibrationSession::restoreFrame(SessionView& view)
{
    state_.restore();
    placeHandle(view, handleShown_);
    showCenterField(view);
    hideLoupe(view); // it showed a center the field no longer holds
    showReadout(view);
}

// The shared ending of the verbs that move the center; state_ must already hold the new position.
void CalibrationSession::showMovedCenter(SessionView& view)
{
    drawFrame(view);
    showCenterField(view);
    showLoupe(view, state_.center());
    showReadout(view);
}

SessionView CalibrationSession::drag(LayoutPoint at,
                                     std::optional<std::pair<double, double>> pointer)
{
    SessionView view;
    pointer_ = pointer ? *pointer : std::pair<double, double>(at.x, at.y);
    // Taking off the grip keeps the same spot of the frame under the pointer. Pressed at (110, 95)
    // on a frame whose corner is (100, 80), the grip is (10, 15); a drag to (130, 100) then asks
    // for the corner (120, 85).
    state_.dragFrameTo(at - grip_);
    showMovedCenter(view);
    return view;
}

SessionView CalibrationSession::dragFrameTo(LayoutPoint topLeft)
{
    SessionView view;
    state_.dragFrameTo(topLeft);
    showMovedCenter(view);
    return view;
}

SessionView CalibrationSession::press(LayoutPoint at)
{
    SessionView view;
    grip_ = at - state_.frame().topLeft();
    holdLoupe(view, pointerHeld_, true); // up while the button is held, even at rest
    // Started again, the redraw would restart its period.
    if (!heldRedraw_)
        view.heldRedraw = true;
    heldRedraw_ = true;
    return view;
}

SessionView CalibrationSession::release()
{
    SessionView view;
    // From the state: a click without a move leaves a typed center as it is.
    showCenterField(view);
    // Ends only the button's hold; the keyboard focus may still keep the loupe up.
    holdLoupe(view, pointerHeld_, false);
    view.heldRedraw = false;
    heldRedraw_ = false;
    drawFrame(view);
    return view;
}

SessionView CalibrationSession::doubleClick(double x, double y)
{
    SessionView view;
    // Off the picture the view stays empty and the center doesn't move.
    if (!state_.centerUnder(x, y))
        return view;
    // Floor picks the pixel the position lies in, 12.7 giving 12. A plain cast would differ below
    // zero, taking -0.5 to 0 instead of -1.
    state_.moveFrameMiddleTo({int(std::floor(x)), int(std::floor(y))});
    showMovedCenter(view);
    return view;
}

std::optional<SessionView> CalibrationSession::arrowKey(Arrow arrow, KeyModifiers modifiers)
{
    const std::optional<CenterStep> step = NudgeFor(arrow, modifiers);
    // No value means the key wasn't taken, which differs from a view with nothing to show.
    if (!step)
        return std::nullopt;
    return nudge(*step);
}

SessionView CalibrationSession::nudge(CenterStep step)
{
    SessionView view;
    state_.nudge(step);
    showMovedCenter(view);
    return view;
}

SessionView CalibrationSession::centerTyped(const std::string& text)
{
    SessionView view;
    const std::optional<CenterPoint> typed = ParseCenterText(text);
    // Text that doesn't parse, or a center that place refuses, gives an empty view, so the field
    // keeps what was typed. On success the field isn't rewritten either.
    if (typed && state_.place(*typed)) {
        drawFrame(view);
        showLoupe(view, *typed); // the pixel typed, odd or not
        showReadout(view);
    }
    return view;
}

SessionView CalibrationSession::pointerAt(std::optional<std::pair<double, double>> at)
{
    SessionView view;
    pointer_ = at;
    showReadout(view);
    return view;
}

SessionView CalibrationSession::frameFocus(bool focused)
{
    SessionView view;
    frameFocused_ = focused;
    view.frame = FrameView{drawnFrame_, focused}; // the focus ring comes or goes
    holdLoupe(view, focusHeld_, focused);         // once up, it stays while the frame has the keys
    return view;
}

SessionView CalibrationSession::showFrame()
{
    SessionView view;
    drawFrame(view);
    return view;
}

// Changes the session only and writes no file, which is why the message says the center still has
// to be saved.
SessionView CalibrationSession::restoreCenter()
{
    SessionView view;
    restoreFrame(view);
    view.messages.push_back({std::string(kCenterRestoredMessage), false});
    // Drawn home only once the box is closed: until then it shows where it was.
    drawFrame(view.after());
    return view;
}

SessionView CalibrationSession::beginLoad()
{
    SessionView view;
    // Leaves handleShown_ false until loadPicture, where every outcome, errors and cancelling
    // included, shows the handle again.
    placeHandle(view, false);
    return view;
}

SessionView CalibrationSession::loadPicture(const FileChooser& choose,
                                            const PictureFileDecoder& decode, PixelSize viewPixels)
{
    // Decoded no larger than the loupe needs: the view's size twice over,
    // 800x600 units, at this display's scale.
    const PixelSize cover{2 * viewPixels.width, 2 * viewPixels.height};
    std::optional<std::filesystem::path> chosen;
    SessionView failed;
    if (!guarded(failed, [&] { chosen = choose(); })) {
        drawFrame(failed.after());
        return failed;
    }
    const std::filesystem::path name = chosen ? ChosenFileName(*chosen) : std::filesystem::path();
    // A cancelled dialog and a choice without a usable name end alike: the picture stays, but the
    // center goes back to its default.
    if (name.empty()) {
        SessionView view;
        // Must precede restoreFrame, which repeats handleShown_, still false since beginLoad.
        placeHandle(view, true);
        restoreFrame(view);
        drawFrame(view);
        return view;
    }
    // The lambda may hold name by reference because newPicture calls the source before it returns.
    return newPicture([&](PixelSize size) { return decode(name, size); }, cover);
}

SessionView CalibrationSession::newPicture(const PictureSource& source, PixelSize cover)
{
    SessionView view;
    bool cancelled = false;
    const bool loaded = guarded(view, [&] {
        // Held locally until the source has returned, so a source that throws leaves picture_ and
        // detailSource_ untouched.
        std::optional<Picture> picture;
        try {
            picture = source(cover);
        } catch (const PictureLoadCancelled&) {
            // Caught inside the step, so cancelling never reaches the error report.
            cancelled = true;
            return;
        }
        // A new shared object rather than an overwrite: whoever still holds the earlier picture
        // keeps it intact.
        picture_ = std::make_shared<const Picture>(std::move(*picture));
        // The old source would supply the loupe with finer pixels of the earlier picture.
        detailSource_ = nullptr;
        pictureChanged(view);
        showSavedValues(view); // the cross is shown only on the picture
    });
    // Tested before loaded, because a cancelled step returns normally and guarded answers true for
    // it as well.
    if (cancelled) {
        drawFrame(view); // taken back: all stays as it was, the frame shown again
    } else if (loaded) {
        placeHandle(view, true);
        restoreFrame(view);
        drawFrame(view);
    } else {
        // A picture that fails to load still leaves the frame shown and
        // drawn, once its report is closed.
        drawFrame(view.after());
    }
    return view;
}

SessionView CalibrationSession::lingerOver()
{
    SessionView view;
    // While the button or the focus holds the loupe the timer is just started again, so it goes
    // down at the first expiry after both have let go.
    if (pointerHeld_ || focusHeld_)
        view.linger = LingerTimer::Start;
    else
        hideLoupe(view);
    return view;
}

// A field is read only for the two save buttons, at the moment of the press. A role not listed
// gives an empty view.
SessionView CalibrationSession::buttonPressed(controls::Role button, const FieldReader& fieldText)
{
    using controls::Role;
    switch (button) {
    case Role::ShowFrame:
        return showFrame();
    case Role::SaveCenter:
        return saveCenter(fieldText(Role::CenterField));
    case Role::SaveThreshold:
        return saveThreshold(fieldText(Role::ThresholdField));
    case Role::RestoreCenter:
        return restoreCenter();
    case Role::RestoreThreshold:
        return restoreThreshold();
    default:
        return {};
    }
}

SessionView CalibrationSession::fieldConfirmed(controls::Role field, const std::string& text)
{
    // Confirming any field but the center's changes nothing; a threshold is taken up through its
    // save button.
    return field == controls::Role::CenterField ? centerTyped(text) : SessionView{};
}

bool CalibrationSession::fieldKeyAllowed(controls::Role field, char32_t key) const
{
    // Only the threshold field filters keys; the others let every key in.
    return field != controls::Role::ThresholdField || thresholdKeyAllowed(key);
}

std::string CalibrationSession::thresholdRestoreDescription() const
{
    // Written with the session's decimal symbol, so it matches the default text start puts in the
    // field.
    return "把返回阈值恢复为默认值" + DefaultThresholdText(decimalSymbol_);
}

bool CalibrationSession::thresholdKeyAllowed(char32_t key) const
{
    return IsThresholdKey(key, decimalSymbol_);
}

} // namespace quenz
