#pragma once

#include "calibration/CenterPoint.h"
#include "pictures/PictureDecoder.h"
#include "platform/MessageSink.h"

#include <QChar>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPainter;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quenz {

class PictureView;
class OverlayLayer;
class FrameKeys;
class Loupe;
class SavedMarker;
class SavedValuesLine;

// Where the window first appears: centred on the primary screen's full
// geometry, but never left of or above the desktop's top-left corner. All in
// layout units.
QPoint InitialWindowPosition(QRect primaryScreen, QRect desktop, QSize frameSize);

// The calibration window. Owns every piece of state of the tool; its handlers
// call the calibration rules and show what they return.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Shows an open-file dialog owned by owner, starting in startDir; the
    // chosen name, or nothing when the user cancelled.
    using OpenFileDialog = std::function<std::optional<std::filesystem::path>(
        QWidget* owner, const std::filesystem::path& startDir)>;

    // sample: the picture Image1 shows until the user loads another.
    explicit TForm1(Picture sample, QWidget* parent = nullptr);
    ~TForm1() override;

    // Seams for tests. The defaults show real dialogs and boxes and use the
    // configuration file beside the executable. A null sink restores the box.
    void setOpenFileDialog(OpenFileDialog dialog);
    void setMessageSink(MessageSink* sink);
    void setErrorSink(MessageSink* sink); // receives the error report's full text
    void setConfigFileLocator(std::function<std::filesystem::path()> locator);

    // Controls, for tests (each also carries its name as objectName).
    PictureView* image1() const { return Image1; }
    QLabel* label1() const { return Label1; }
    QLineEdit* edit1() const { return Edit1; }
    QLineEdit* edit3() const { return Edit3; }
    QPushButton* button(int number) const; // Button1 .. Button6
    QTimer* timer1() const { return Timer1; }
    QTimer* timer2() const { return Timer2; }
    Loupe* loupe() const { return loupe_; }
    SavedMarker* savedMarker() const { return savedMarker_; }
    SavedValuesLine* savedValuesLine() const { return savedLine_; }

    FramePoint frameOrigin() const { return FrameOrigin; }
    QRect frameHome() const { return FrameHome; }
    QPoint dragStart() const { return DragStart; }
    char32_t decimalSymbol() const { return decimalSymbol_; }
    // The handle's geometry as of the last huakuang, in layout units of the
    // window; empty until the overlay has first been drawn.
    QRect overlayFrame() const { return overlayFrame_; }

    // Draws the overlay around the handle; restores the frame to its home.
    void huakuang();
    void hfkuang();

    // The one way the frame moves: the handle goes to topLeft (layout units of
    // the window), kept with its middle on the picture view, the overlay
    // follows and Edit3 shows the center. Drags, arrow keys and typed centers
    // all come through here.
    void moveFrame(QPoint topLeft);
    void moveFrameBy(QPoint units) { moveFrame(frameTopLeft() + units); }
    QPoint frameTopLeft() const;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Timer1Timer();
    void Timer2Timer();
    void Label1MouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void Label1MouseMove(Qt::MouseButtons buttons, int x, int y);
    void Label1MouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    // Whether a character typed into Edit1 reaches it.
    bool Edit1KeyPress(QChar key) const;
    // Enter in Edit3, or the focus leaving it: a typed center in the picture
    // moves the frame there, the text stays as typed.
    void Edit3Finished();

    // Reads what the configuration file holds now and shows it: the status
    // line and the saved-center marker. Never changes the file.
    void showSavedValues();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class OverlayLayer;

    void createControls(Picture sample);
    void describeControls();
    void describeThresholdRestore();
    void describeHandle();
    void FormCreate();
    void paintOverlay(QPainter& painter) const;
    // Puts the handle at topLeft kept on the view and redraws the overlay;
    // returns the center the frame now stands for.
    CenterPoint placeFrame(QPoint topLeft);
    // The loupe around center, a pixel of the picture in center pixels.
    void showLoupe(CenterPoint center);
    void updateOverlayArea(QRect frame);
    MessageSink& messages();
    MessageSink& errors();
    std::filesystem::path configFilePath() const;
    // Runs a handler so that a platform error ends up in the error report.
    // Returns whether the handler ran to its end.
    bool guarded(const std::function<void()>& handler);

    PictureView* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    OverlayLayer* overlay_ = nullptr;
    FrameKeys* frameKeys_ = nullptr;
    SavedMarker* savedMarker_ = nullptr;
    Loupe* loupe_ = nullptr;
    SavedValuesLine* savedLine_ = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* Button3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

    FramePoint FrameOrigin;
    QRect FrameHome;  // layout units
    QPoint DragStart; // layout units inside Label1
    QRect overlayFrame_;
    char32_t decimalSymbol_ = U'.';

    std::unique_ptr<MessageSink> messageBox_;
    std::unique_ptr<MessageSink> errorReport_;
    MessageSink* messageSink_ = nullptr;
    MessageSink* errorSink_ = nullptr;
    OpenFileDialog openFileDialog_;
    std::function<std::filesystem::path()> configFileLocator_;
};

} // namespace quenz
