#pragma once

#include "calibration/CenterPoint.h"
#include "pictures/DecoderStandby.h"
#include "pictures/Picture.h"
#include "pictures/RegionReader.h"
#include "platform/MessageSink.h"
#include "window/CalibrationSession.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quenz {

class FrameHandle;
class FrameKeys;
class FrameOverlay;
class Loupe;
class PictureView;
class SavedMarker;
class SavedValuesLine;
class SavedValuesWatcher;

// The calibration window. It turns events into the session's verbs
// (window/CalibrationSession.h) and shows the view each returns: the frame,
// the fields, the loupe, the readout and the saved values.
class CalibrationWindow : public QWidget {
    Q_OBJECT

public:
    // Shows an open-file dialog owned by owner, starting in startDir; the
    // chosen name, or nothing when the user cancelled.
    using OpenFileDialog = std::function<std::optional<std::filesystem::path>(
        QWidget* owner, const std::filesystem::path& startDir)>;

    // sample: the picture the view shows until the user loads another.
    explicit CalibrationWindow(Picture sample, QWidget* parent = nullptr);
    // Where the loupe's finer pixels come from when the sample was decoded
    // only as large as the view.
    void setDetailSource(std::function<Picture()> source);
    ~CalibrationWindow() override;

    // Seams for tests. The defaults show real dialogs and boxes and use the
    // configuration file beside the executable. A null sink restores the box.
    void setOpenFileDialog(OpenFileDialog dialog);
    void setMessageSink(MessageSink* sink);
    void setErrorSink(MessageSink* sink); // receives the error report's full text
    void setConfigFileLocator(std::function<std::filesystem::path()> locator);

    // Controls, for tests (each also carries its name as objectName).
    PictureView* pictureView() const { return pictureView_; }
    QLabel* frameHandle() const;
    QLineEdit* centerField() const { return centerField_; }
    QLineEdit* thresholdField() const { return thresholdField_; }
    QPushButton* loadPictureButton() const { return loadPictureButton_; }
    QPushButton* showFrameButton() const { return showFrameButton_; }
    QPushButton* saveCenterButton() const { return saveCenterButton_; }
    QPushButton* restoreCenterButton() const { return restoreCenterButton_; }
    QPushButton* restoreThresholdButton() const { return restoreThresholdButton_; }
    QPushButton* saveThresholdButton() const { return saveThresholdButton_; }
    QLabel* pointerReadout() const { return readout_; }
    QAction* useSavedValuesAction() const { return useSavedValues_; }
    QTimer* heldRedrawTimer() const { return heldRedrawTimer_; }
    QTimer* firstDrawTimer() const { return firstDrawTimer_; }
    Loupe* loupe() const { return loupe_; }
    const RegionReader& regionReader() const { return regionReader_; }
    SavedMarker* savedMarker() const { return savedMarker_; }
    SavedValuesLine* savedValuesLine() const { return savedLine_; }
    SavedValuesWatcher* savedValuesWatcher() const { return watcher_; }

    const CalibrationSession& session() const { return session_; }
    const CenterState& centerState() const { return session_.centerState(); }
    FramePoint frameOrigin() const { return centerState().origin(); }
    QRect frameHome() const;
    QPoint dragGrip() const;
    char32_t decimalSymbol() const { return session_.decimalSymbol(); }
    // The frame as last drawn, in layout units of the window; empty until
    // the overlay has first been drawn.
    QRect overlayFrame() const;

    // Draws the frame where its handle is; puts the center and the frame back
    // to their start.
    void drawFrame();
    void restoreFrame();

    // The center's moves: a drag of the handle to topLeft (layout units of
    // the window), one nudge. Each shows the center in the field, the frame
    // at its nearest position and the loupe.
    void dragFrameTo(QPoint topLeft);
    void nudgeCenter(CenterStep step);

    // The buttons' and timers' handlers.
    void loadPicture();
    void showFrame();
    void saveCenter();
    void restoreCenter();
    void restoreThreshold();
    void saveThreshold();
    void redrawWhileHeld();
    void firstDraw();
    // Enter in the center field, or the focus leaving it: a typed center on
    // the picture becomes the center, the text stays as typed.
    void centerTyped();
    // "使用已保存的值": the saved center and threshold into the fields.
    void useSavedValues();

    // Reads what the configuration file holds now and shows it: the status
    // line and the saved-center marker. Never changes the file.
    void showSavedValues();

    // Rolls back a save that was killed before it finished, and when there
    // was one tells the user once, in a box and on the status line. Call it
    // once the window shows.
    void recoverInterruptedSave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createControls();
    // A button of the table pressed.
    void pressed(controls::Role button);
    void connectControls();
    void describeControls();
    // Shows what a verb returned, then its messages in order.
    void apply(SessionView view);
    // Starts reading the region the view asks for, or tells the session it
    // could not be read.
    void readRegion(const RegionRequest& wanted);
    void regionRead(std::uint64_t request, std::optional<FileRegion> region);
    // The saved-values line and the readout, sized for the picture's widest
    // readout texts.
    void placeBottomEdge(const std::vector<std::string>& readoutTexts);
    bool handleEvent(QEvent* event);
    bool pictureEvent(QEvent* event);
    MessageSink& messages();
    MessageSink& errors();

    CalibrationSession session_;
    std::map<controls::Role, QWidget*> controls_; // the table's labels, buttons and fields

    PictureView* pictureView_ = nullptr;
    FrameHandle* handle_ = nullptr;
    QLabel* centerLabel_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* thresholdLabel_ = nullptr;
    FrameOverlay* overlay_ = nullptr;
    FrameKeys* frameKeys_ = nullptr;
    SavedMarker* savedMarker_ = nullptr;
    Loupe* loupe_ = nullptr;
    SavedValuesLine* savedLine_ = nullptr;
    QLabel* readout_ = nullptr;
    QPushButton* loadPictureButton_ = nullptr;
    QPushButton* showFrameButton_ = nullptr;
    QLineEdit* centerField_ = nullptr;
    QPushButton* saveCenterButton_ = nullptr;
    QLineEdit* thresholdField_ = nullptr;
    QPushButton* restoreCenterButton_ = nullptr;
    QPushButton* restoreThresholdButton_ = nullptr;
    QPushButton* saveThresholdButton_ = nullptr;
    QAction* useSavedValues_ = nullptr;
    QTimer* heldRedrawTimer_ = nullptr;
    QTimer* firstDrawTimer_ = nullptr;
    SavedValuesWatcher* watcher_ = nullptr;

    std::unique_ptr<MessageSink> messageBox_;
    std::unique_ptr<MessageSink> errorReport_;
    MessageSink* messageSink_ = nullptr;
    MessageSink* errorSink_ = nullptr;
    OpenFileDialog openFileDialog_;
    // Started as the file dialog opens, so a chosen picture decodes at once.
    DecoderStandby decoderStandby_;
    // Gone before the session and the controls it ends in.
    RegionReader regionReader_;
    // A region that came while a load was deciding the picture (its dialog
    // or its decode), handed over once the load has returned.
    bool loading_ = false;
    std::optional<std::pair<std::uint64_t, std::optional<FileRegion>>> regionDuringLoad_;
};

} // namespace quenz
