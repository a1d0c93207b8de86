#pragma once

#include "pictures/Picture.h"
#include "window/CenterState.h"
#include "window/LineNotes.h"
#include "window/SessionView.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenz {

// Modifier keys held with a key.
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false; // Alt, or the system key (Meta, the Windows key)
};

// How far an arrow moves the center with these modifiers held: one picture
// pixel, ten with Shift; Control changes nothing. With Alt or the system key
// the arrow is not a nudge: window managers and shells take those.
std::optional<CenterStep> NudgeFor(Arrow arrow, KeyModifiers modifiers);

// Decodes a picture file by its content, no larger than it needs to cover
// cover device pixels; throws PlatformError with the text the error report
// shows.
using PictureFileDecoder =
    std::function<Picture(const std::filesystem::path& file, PixelSize cover)>;

// One calibration as the user works on it, whichever window shows it: the
// center and its frame, the picture, the loupe, the readout, the saved
// values and the notes about them, the configuration file and the decimal
// symbol. Each verb is one thing the user did and returns what the window
// must now show; a platform error a verb meets ends that verb and comes back
// as the error report's message.
class CalibrationSession {
public:
    CalibrationSession(std::shared_ptr<const Picture> picture, std::filesystem::path configPath,
                       char32_t decimalSymbol, std::string localeName);

    // The whole view as it stands at the start: fields, frame, readout,
    // saved values. The first draw of the frame comes later (showFrame).
    SessionView start();

    // The pointer moving over the handle with the left button held, to at
    // (layout units of the window): the grip stays under it. pointer: where
    // the readout reads, when the window knows it finer than at.
    SessionView drag(LayoutPoint at, std::optional<std::pair<double, double>> pointer = {});
    // The frame moved to topLeft as a drag would, the pointer left where it is.
    SessionView dragFrameTo(LayoutPoint topLeft);
    // The mouse button pressed on the handle at at; released.
    SessionView press(LayoutPoint at);
    SessionView release();
    // A double-click at at: on the picture, the frame's middle goes there.
    SessionView doubleClick(double x, double y);
    // An arrow key outside a text field; none when it is no nudge.
    std::optional<SessionView> arrowKey(Arrow arrow, KeyModifiers modifiers);
    SessionView nudge(CenterStep step);
    // The center field's text confirmed (Enter, or the focus leaving it).
    SessionView centerTyped(const std::string& text);
    // The pointer over the picture or the handle, at x, y; none when it left.
    SessionView pointerAt(std::optional<std::pair<double, double>> at);
    // The handle taking or losing the keyboard focus.
    SessionView frameFocus(bool focused);

    // A button of the table pressed, other than "载入图片", which asks for a
    // file first (loadPicture); fieldText reads a field of the table as it
    // stands. Enter in a field, or the focus leaving it. Whether a key
    // typed into a field gets in.
    using FieldReader = std::function<std::string(controls::Role field)>;
    SessionView buttonPressed(controls::Role button, const FieldReader& fieldText);
    SessionView fieldConfirmed(controls::Role field, const std::string& text);
    bool fieldKeyAllowed(controls::Role field, char32_t key) const;

    // The buttons one by one, and the saved values' menu entry and shortcut.
    SessionView showFrame();
    SessionView saveCenter(const std::string& centerText);
    SessionView saveThreshold(const std::string& thresholdText);
    SessionView restoreCenter();
    SessionView restoreThreshold();
    SessionView useSavedValues();
    // The handle hides while the file dialog is open; then choose shows it
    // and gives the chosen name, none when the user cancelled, which decode
    // decodes. viewPixels: the picture view's size in device pixels, what the
    // picture must cover twice over for the loupe.
    using FileChooser = std::function<std::optional<std::filesystem::path>()>;
    SessionView beginLoad();
    SessionView loadPicture(const FileChooser& choose, const PictureFileDecoder& decode,
                            PixelSize viewPixels);
    // Any other source of a picture (a camera could be one). A source that
    // throws PictureLoadCancelled leaves everything as it was.
    SessionView newPicture(const PictureSource& source, PixelSize cover);

    // The saved file changed, or another file is to be used.
    SessionView savedFileChanged();
    SessionView useConfigFile(std::filesystem::path configPath);
    // Start-up: a save killed before it finished is rolled back, and told
    // once, in a box and on the saved-values line.
    SessionView recoverInterruptedSave();
    // The regional settings changed.
    SessionView localeChanged(char32_t decimalSymbol, std::string localeName);

    // The timers: the redraw while the handle is held, the loupe's linger.
    SessionView redrawWhileHeld() { return showFrame(); }
    SessionView lingerOver();

    // A region asked for in the view (regionWanted) read from the picture's
    // file, or not: the loupe and the readout show the file's own pixels
    // where they were shown reduced. A region for a picture since replaced
    // is dropped.
    SessionView regionArrived(std::uint64_t request, FileRegion region);
    SessionView regionFailed(std::uint64_t request);

    // Where the loupe's finer pixels come from when the picture was decoded
    // only as large as the view: asked once, when the loupe first needs them.
    void setDetailSource(std::function<Picture()> source) { detailSource_ = std::move(source); }

    // What the session holds, for the window to draw and for tests.
    const CenterState& centerState() const { return state_; }
    const std::shared_ptr<const Picture>& picture() const { return picture_; }
    const std::filesystem::path& configPath() const { return configPath_; }
    char32_t decimalSymbol() const { return decimalSymbol_; }
    bool thresholdKeyAllowed(char32_t key) const;
    // Where the handle was taken, in layout units inside the frame.
    LayoutPoint grip() const { return grip_; }
    // Whether the loupe is up, and whether the button or the focus holds it.
    bool loupeShown() const { return loupeShown_; }

private:
    // A step of a verb that may meet a platform error: reported into view,
    // and false returned.
    bool guarded(SessionView& view, const std::function<void()>& step);
    void pictureChanged(SessionView& view);
    void showSavedValues(SessionView& view);
    void placeHandle(SessionView& view, bool shown);
    void drawFrame(SessionView& view);
    void restoreFrame(SessionView& view);
    void showMovedCenter(SessionView& view);
    void showLoupe(SessionView& view, CenterPoint center);
    void drawLoupe(SessionView& view, CenterPoint center);
    void ensureDetail(SessionView& view);
    std::optional<std::uint32_t> filePixel(int x, int y) const;
    const FileRegion* regionHolding(int x, int y) const;
    void wantRegion(SessionView& view, FileRect needed);
    void forgetRegions(SessionView& view);
    std::vector<int> samplesAt(SessionView& view, int x, int y);
    void hideLoupe(SessionView& view);
    void holdLoupe(SessionView& view, bool& held, bool now);
    void showReadout(SessionView& view);
    void showCenterField(SessionView& view);
    void describeHandle(SessionView& view);
    std::string thresholdRestoreDescription() const;

    CenterState state_;
    std::shared_ptr<const Picture> picture_;
    std::function<Picture()> detailSource_;
    std::vector<FileRegion> regions_; // of the picture's file, at its resolution
    std::uint64_t regionPending_ = 0; // the request the window reads, 0 when none
    std::uint64_t lastRegionRequest_ = 0;
    bool regionsFailed_ = false;
    std::filesystem::path configPath_;
    char32_t decimalSymbol_;
    std::string localeName_; // where decimalSymbol_ came from, to name it
    LineNotes lineNotes_;

    LayoutPoint grip_; // layout units inside the frame
    std::optional<std::pair<double, double>> pointer_;
    std::string readout_;
    bool handleShown_ = true;
    bool frameFocused_ = false;
    std::optional<LayoutRect> drawnFrame_;
    bool heldRedraw_ = false;
    bool loupeShown_ = false;
    bool pointerHeld_ = false;
    bool focusHeld_ = false;
};

} // namespace quenz
