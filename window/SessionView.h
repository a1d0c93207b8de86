#pragma once

#include "calibration/CenterPoint.h"
#include "pictures/Picture.h"
#include "window/ControlTable.h"
#include "window/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenz {

// One box for the user, shown after the view is updated, in order.
struct SessionMessage {
    std::string text;
    bool error = false; // the error report's box rather than the plain one
    friend bool operator==(const SessionMessage&, const SessionMessage&) = default;
};

// The frame's handle: where it lies and whether it shows and takes the mouse.
struct HandleView {
    LayoutRect frame; // layout units of the window
    bool shown = true;
    friend bool operator==(const HandleView&, const HandleView&) = default;
};

// The red frame as drawn over the picture, with the focus ring when the
// handle has the keys; at is none until it is first drawn.
struct FrameView {
    std::optional<LayoutRect> at;
    bool focused = false;
    friend bool operator==(const FrameView&, const FrameView&) = default;
};

// The loupe shown around center: window/LoupeImage.h's image, its top-left
// corner in layout units of the window.
struct LoupeView {
    std::vector<std::uint32_t> image;
    LayoutPoint at;
    CenterPoint center;
    FileRect mark; // the file pixels center stands for, outlined
};

// A region of the picture's file for the window to read at the file's
// resolution, away from its thread, and hand back with the request's number
// (CalibrationSession::regionArrived, or regionFailed).
struct RegionRequest {
    std::uint64_t number = 0;
    std::shared_ptr<const PictureFile> file;
    FileRect rect;
};

// The saved-values line, its tooltip, and the green cross of the saved
// center (none for a file without one, or with a killed save's half). text
// is the whole line: the notes, then the values; a window short of room
// shows FittedSavedValuesLine of the two.
struct SavedValuesView {
    std::string text;
    std::vector<std::string> notes;
    std::string values;
    std::string hint;
    std::optional<CenterPoint> marker;
    CenterBounds bounds;
    friend bool operator==(const SavedValuesView&, const SavedValuesView&) = default;
};

// What the loupe's linger timer must do: one period from now, or stop.
enum class LingerTimer { Unchanged, Start, Stop };

// What a window must show after one of the session's verbs: the view, then
// the messages in order, each box modal, then what comes once they are
// closed. What is left empty stays as it is shown.
struct SessionView {
    // The fields' new texts, by their role in the table of controls.
    std::map<controls::Role, std::string> fields;
    std::optional<HandleView> handle;
    std::optional<FrameView> frame;
    std::optional<LoupeView> loupe;
    bool hideLoupe = false;
    LingerTimer linger = LingerTimer::Unchanged;
    std::optional<bool> heldRedraw; // start (true) or stop the redraw while held
    std::optional<std::string> readout;
    // A new picture: the texts the readout must have room for
    // (WidestReadoutTexts); the window measures them in its font.
    std::optional<std::vector<std::string>> readoutTexts;
    std::optional<SavedValuesView> savedValues;
    // What a screen reader says of the handle and of the threshold's restore.
    std::optional<std::string> handleDescription;
    std::optional<std::string> thresholdRestoreDescription;
    std::optional<std::string> pictureDescription;
    // The picture to draw: a new one, drawn anew; or the same one with finer
    // pixels (the loupe asked for them), where what is drawn may stay.
    std::shared_ptr<const Picture> newPicture;
    std::shared_ptr<const Picture> finerPixels;
    // A region to read, or the one being read to be given up (its picture
    // replaced); a window reads one at a time.
    std::optional<RegionRequest> regionWanted;
    bool cancelRegion = false;
    std::vector<SessionMessage> messages;
    std::unique_ptr<SessionView> afterMessages;

    std::optional<std::string> field(controls::Role role) const
    {
        const auto found = fields.find(role);
        return found == fields.end() ? std::nullopt : std::optional(found->second);
    }
    // The part shown once the boxes are closed, made when first asked for.
    SessionView& after()
    {
        if (!afterMessages)
            afterMessages = std::make_unique<SessionView>();
        return *afterMessages;
    }
};

} // namespace quenz
