#include "window/TForm1.h"

#include "calibration/Threshold.h"
#include "config/ConfigFile.h"
#include "config/SavedValues.h"
#include "pictures/PictureProcess.h"
#include "platform/DecimalSymbol.h"
#include "platform/ErrorReport.h"
#include "platform/NativePath.h"
#include "platform/gui/ApplicationTitle.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/QtText.h"
#include "window/Accessibility.h"
#include "window/EnterPressesButton.h"
#include "window/FieldKeyFilter.h"
#include "window/FramePlacement.h"
#include "window/Loupe.h"
#include "window/PictureView.h"
#include "window/SavedMarker.h"
#include "window/SavedValuesLine.h"
#include "window/StartupTrace.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace quenz {

// Lies above the picture and the labels and below the buttons and fields, so
// the red frame covers exactly what the window itself draws. Mouse events go
// through to the handle beneath.
class OverlayLayer : public QWidget {
public:
    explicit OverlayLayer(TForm1* form) : QWidget(form), form_(form)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        form_->paintOverlay(painter);
        NoteFirstPaint();
    }

private:
    TForm1* form_;
};

namespace {

constexpr int PenWidth = 2;   // layout units
constexpr int SquareHalf = 4; // layout units
constexpr int FocusGap = 1;   // layout units between the red outline and the focus ring

QFont LayoutFont(bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, QColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The outline hugs the handle one unit outside it; the square surrounds its
// middle, rounded half to even. Both in layout units of the window.
QRectF OutlineRect(QRect frame)
{
    return QRectF(frame.left() - 1, frame.top() - 1, frame.width() + 2, frame.height() + 2);
}

// The keyboard focus shows as a dotted ring just outside the red outline, so
// the picture inside the frame stays clear. The outline's middle lies one unit
// outside the handle and its pen reaches half its width further; then the gap,
// then the ring's one unit. Its pixels, in layout units.
QRect FocusRingRect(QRect frame)
{
    const int out = 1 + PenWidth / 2 + FocusGap + 1;
    return frame.adjusted(-out, -out, out - 1, out - 1);
}

QRectF SquareRect(QRect frame)
{
    const double cx = std::nearbyint(frame.left() + frame.width() / 2.0);
    const double cy = std::nearbyint(frame.top() + frame.height() / 2.0);
    return QRectF(cx - SquareHalf, cy - SquareHalf, 2 * SquareHalf, 2 * SquareHalf);
}

// Control characters and blanks are bytes 0x01..0x20 in every character set
// a file name can be in, so they are cut from the bytes.
std::filesystem::path TrimControlAndBlank(const std::filesystem::path& name)
{
    const std::string& text = name.native();
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return text.substr(begin, end - begin);
}

// Qt's dialog knows names only as text: a folder or file whose name is no
// UTF-8 cannot be started in or chosen through it.
std::optional<std::filesystem::path> ShowOpenFileDialog(QWidget* owner,
                                                        const std::filesystem::path& startDir)
{
    QFileDialog dialog(owner, QString(), QtText(ShownPath(startDir)));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return PathFromQt(dialog.selectedFiles().constFirst());
}

} // namespace

QPoint InitialWindowPosition(QRect primaryScreen, QRect desktop, QSize frameSize)
{
    const int x = primaryScreen.left() + (primaryScreen.width() - frameSize.width()) / 2;
    const int y = primaryScreen.top() + (primaryScreen.height() - frameSize.height()) / 2;
    return {std::max(x, desktop.left()), std::max(y, desktop.top())};
}

TForm1::TForm1(Picture sample, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      decimalSymbol_(ReadDecimalSymbol()), openFileDialog_(ShowOpenFileDialog),
      configFileLocator_(ConfigFilePath)
{
    InstallAccessibleInterfaces(); // before any control is created
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("QUENZ校准工具"));
    setFixedSize(573, 475);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    palette.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0xFF)); // no visible text uses it
    setPalette(palette);
    setAutoFillBackground(true);
    setFont(LayoutFont());

    const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    messageBox_ = std::make_unique<MessageBox>(this, title);
    errorReport_ = std::make_unique<MessageBox>(this, title, QMessageBox::Critical);

    createControls(std::move(sample));
    FormCreate();
    showSavedValues();
    describeHandle();

    if (const QScreen* primary = QGuiApplication::primaryScreen())
        move(InitialWindowPosition(primary->geometry(), primary->virtualGeometry(), size()));

    Timer2->start();
}

TForm1::~TForm1() = default;

void TForm1::createControls(Picture sample)
{
    // Creation order is stacking order: later controls lie above earlier ones.
    Image1 = new PictureView(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(88, 28, 400, 300);
    Image1->setPicture(std::move(sample));

    Label1 = new QLabel(QStringLiteral("按住移动"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Its middle is the view's middle, so the starting "400,300" is the
    // picture pixel under the frame's square.
    Label1->setGeometry(188, 103, 200, 150);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColour(Label1, QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    Label1->installEventFilter(this);
    Label1->setFocusPolicy(Qt::StrongFocus); // so arrow keys can move it

    const QColor defaultText = QApplication::palette().color(QPalette::WindowText);
    Label4 = new QLabel(QStringLiteral("当前中心点X,Y："), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(88, 392, 88, 13);
    SetTextColour(Label4, QPalette::WindowText, defaultText);

    Label2 = new QLabel(
        QStringLiteral("注意：中心点初始默认为400,300,返回阈值默认为0.95,均需要保存,方可生效！"),
        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(88, 340, 210, 46);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setWordWrap(true);
    Label2->setFont(LayoutFont(true));
    SetTextColour(Label2, QPalette::WindowText, QColor(0x80, 0x00, 0x80));

    Label3 = new QLabel(QStringLiteral("当前返回阈值："), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(88, 432, 84, 13);
    SetTextColour(Label3, QPalette::WindowText, Qt::black);

    // What is in effect: the saved center under the red frame, and the
    // saved values along the window's free bottom edge.
    savedMarker_ = new SavedMarker(this);
    savedMarker_->setObjectName(QStringLiteral("SavedMarker"));
    savedLine_ = new SavedValuesLine(this);
    savedLine_->setObjectName(QStringLiteral("SavedValuesLine"));
    savedLine_->setGeometry(88, 457, 400, 16);
    SetTextColour(savedLine_, QPalette::WindowText, defaultText);

    overlay_ = new OverlayLayer(this);
    overlay_->setGeometry(rect());

    loupe_ = new Loupe(this);
    loupe_->setObjectName(QStringLiteral("Loupe"));

    const auto makeButton = [this](const char* name, const QString& text, QRect geometry) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(geometry);
        return button;
    };
    Button1 = makeButton("Button1", QStringLiteral("载入图片"), {320, 339, 75, 25});
    Button2 = makeButton("Button2", QStringLiteral("显示校准框"), {413, 339, 75, 25});

    Edit3 = new QLineEdit(QtText(DefaultCenterText), this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setGeometry(177, 389, 121, 21);

    Button3 = makeButton("Button3", QStringLiteral("保存中心点"), {413, 387, 75, 25});

    Edit1 = new QLineEdit(QtText(DefaultThresholdText(decimalSymbol_)), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(177, 429, 121, 21);
    SetTextColour(Edit1, QPalette::Text, Qt::black);
    FieldKeyFilter::install(Edit1, [this](QChar ch) { return Edit1KeyPress(ch); });

    Button4 = makeButton("Button4", QStringLiteral("恢复默认"), {320, 387, 75, 25});
    Button5 = makeButton("Button5", QStringLiteral("恢复默认"), {320, 427, 75, 25});
    Button6 = makeButton("Button6", QStringLiteral("保存阈值"), {413, 427, 75, 25});

    // The handle comes last, after the controls of the stored layout.
    QWidget* tabOrder[] = {Button1, Button2, Edit3,   Button3, Edit1,
                           Button4, Button5, Button6, Label1};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5, Button6})
        EnterPressesButton::install(button);
    describeControls();

    // Arrow keys move the frame wherever the focus is, except in a text field.
    frameKeys_ =
        new FrameKeys([this](QPoint units) { guarded([&] { moveFrameBy(units); }); }, this);
    for (QWidget* control : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Button1),
                             static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button3),
                             static_cast<QWidget*>(Button4), static_cast<QWidget*>(Button5),
                             static_cast<QWidget*>(Button6)})
        control->installEventFilter(frameKeys_);
    connect(Edit3, &QLineEdit::editingFinished, this,
            [this] { guarded([this] { Edit3Finished(); }); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(100);

    // A picture that fails to load still leaves the frame shown and drawn.
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (!guarded([this] { Button1Click(); }))
            huakuang();
    });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    // Whatever a save did, the status line tells what the file holds now.
    connect(Button3, &QPushButton::clicked, this, [this] {
        guarded([this] { Button3Click(); });
        guarded([this] { showSavedValues(); });
    });
    connect(Button4, &QPushButton::clicked, this, [this] { guarded([this] { Button4Click(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { guarded([this] { Button5Click(); }); });
    connect(Button6, &QPushButton::clicked, this, [this] {
        guarded([this] { Button6Click(); });
        guarded([this] { showSavedValues(); });
    });
    connect(Timer1, &QTimer::timeout, this, [this] { guarded([this] { Timer1Timer(); }); });
    connect(Timer2, &QTimer::timeout, this, [this] { guarded([this] { Timer2Timer(); }); });
}

// What a screen reader says of each control, beyond the caption it shows.
void TForm1::describeControls()
{
    Image1->setAccessibleName(QStringLiteral("图片"));
    Label4->setBuddy(Edit3);
    Label3->setBuddy(Edit1);
    Button4->setAccessibleDescription(
        QStringLiteral("把中心点恢复为默认值400,300，校准框回到起始位置"));
    describeThresholdRestore();
    PresentAsMovableHandle(Label1);
    Label1->setAccessibleName(QStringLiteral("校准框"));
    // Layers that only draw; the handle's description and the status line say
    // what the loupe and the green cross show.
    for (QWidget* layer : {static_cast<QWidget*>(overlay_), static_cast<QWidget*>(loupe_),
                           static_cast<QWidget*>(savedMarker_)})
        HideFromAccessibility(layer);
}

void TForm1::describeHandle()
{
    const CenterPoint center = CenterFromFrame(FrameOrigin, Label1->x(), Label1->y());
    Label1->setAccessibleDescription(
        QStringLiteral("中心点%1，方向键移动").arg(QtText(CenterText(center.x, center.y))));
}

void TForm1::describeThresholdRestore()
{
    Button5->setAccessibleDescription(QStringLiteral("把返回阈值恢复为默认值") +
                                      QtText(DefaultThresholdText(decimalSymbol_)));
}

void TForm1::FormCreate()
{
    FrameOrigin = {Label1->x(), Label1->y()};
    FrameHome = Label1->geometry();
}

void TForm1::setOpenFileDialog(OpenFileDialog dialog)
{
    openFileDialog_ = dialog ? std::move(dialog) : OpenFileDialog(ShowOpenFileDialog);
}

void TForm1::setMessageSink(MessageSink* sink)
{
    messageSink_ = sink;
}

void TForm1::setErrorSink(MessageSink* sink)
{
    errorSink_ = sink;
}

void TForm1::setConfigFileLocator(std::function<std::filesystem::path()> locator)
{
    configFileLocator_ =
        locator ? std::move(locator) : std::function<std::filesystem::path()>(ConfigFilePath);
    showSavedValues();
}

void TForm1::showSavedValues()
{
    const std::filesystem::path path = configFilePath();
    const SavedValues saved = ReadSavedValues(path);
    savedLine_->showValues(saved, QtText(ShownPath(path)));
    std::optional<CenterPoint> center;
    if (saved.x0 && saved.y0)
        center = ParseCenterText(*saved.x0 + ',' + *saved.y0);
    savedMarker_->showAt(center, Image1->geometry());
}

QPushButton* TForm1::button(int number) const
{
    QPushButton* const buttons[] = {Button1, Button2, Button3, Button4, Button5, Button6};
    return number >= 1 && number <= 6 ? buttons[number - 1] : nullptr;
}

MessageSink& TForm1::messages()
{
    return messageSink_ ? *messageSink_ : *messageBox_;
}

MessageSink& TForm1::errors()
{
    return errorSink_ ? *errorSink_ : *errorReport_;
}

std::filesystem::path TForm1::configFilePath() const
{
    return configFileLocator_();
}

bool TForm1::guarded(const std::function<void()>& handler)
{
    bool finished = false;
    RunReported(errors(), [&] {
        handler();
        finished = true;
    });
    return finished;
}

void TForm1::huakuang()
{
    Label1->show();
    updateOverlayArea(overlayFrame_);
    overlayFrame_ = Label1->geometry();
    updateOverlayArea(overlayFrame_);
    describeHandle(); // a hidden window gets no move events to do it
}

void TForm1::updateOverlayArea(QRect frame)
{
    if (frame.isEmpty())
        return;
    const int margin = PenWidth + 1;
    const int ring = margin + FocusGap + 1;
    const QRect outer = frame.adjusted(-ring, -ring, ring, ring);
    const QRect inner = frame.adjusted(margin, margin, -margin, -margin);
    QRegion area = QRegion(outer).subtracted(QRegion(inner));
    area += SquareRect(frame).toAlignedRect().adjusted(-margin, -margin, margin, margin);
    overlay_->update(area);
}

void TForm1::paintOverlay(QPainter& painter) const
{
    if (overlayFrame_.isEmpty())
        return;
    QPen pen(Qt::red, PenWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(OutlineRect(overlayFrame_));
    painter.drawRect(SquareRect(overlayFrame_));
    if (Label1->hasFocus()) {
        // White under black dots shows on any picture.
        const QRect ring = FocusRingRect(overlayFrame_);
        painter.setPen(QPen(Qt::white, 0));
        painter.drawRect(ring);
        painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
        painter.drawRect(ring);
    }
}

QPoint TForm1::frameTopLeft() const
{
    return Label1->pos();
}

CenterPoint TForm1::placeFrame(QPoint topLeft)
{
    const QPoint kept = KeepMiddleOnView(QRect(topLeft, Label1->size()), Image1->geometry());
    Label1->move(kept);
    huakuang();
    return CenterFromFrame(FrameOrigin, kept.x(), kept.y());
}

void TForm1::showLoupe(CenterPoint center)
{
    // Two center pixels to a layout unit, counted from the view's corner.
    const QPoint at = Image1->pos() + QPoint(center.x / 2, center.y / 2);
    loupe_->showAround(Image1->centerPixels(), center,
                       LoupePlace(Image1->geometry(), at, loupe_->size()));
}

void TForm1::moveFrame(QPoint topLeft)
{
    const CenterPoint center = placeFrame(topLeft);
    Edit3->setText(QtText(CenterText(center.x, center.y)));
    showLoupe(center);
}

void TForm1::hfkuang()
{
    Label1->setGeometry(FrameHome);
    Edit3->setText(QtText(DefaultCenterText));
    loupe_->hide(); // it showed a center the field no longer holds
}

void TForm1::Button1Click()
{
    Label1->hide();
    const std::optional<std::filesystem::path> chosen = openFileDialog_(this, ExecutableFolder());
    if (chosen) {
        // A name may really end in a blank; trimming serves the typed ones.
        std::error_code unknown;
        const std::filesystem::path name =
            std::filesystem::exists(*chosen, unknown) ? *chosen : TrimControlAndBlank(*chosen);
        if (!name.empty()) {
            // Decoded no larger than the loupe needs: the view's size twice over,
            // 800x600 units, at this display's scale.
            const QSize cover = (QSizeF(Image1->size()) * Image1->devicePixelRatioF()).toSize();
            Image1->setPicture(DecodePictureFileIsolated(name, 2 * cover));
        }
    }
    Label1->show();
    hfkuang();
    huakuang();
}

void TForm1::Button2Click()
{
    huakuang();
}

void TForm1::Button3Click()
{
    SaveCenterPoint(Utf8Text(Edit3->text()), configFilePath(), messages());
}

void TForm1::Button4Click()
{
    hfkuang();
    messages().showMessage("中心点已恢复默认，需要保存后生效!");
    huakuang();
}

void TForm1::Button5Click()
{
    RestoreThresholdDefault(
        decimalSymbol_, [this](const std::string& text) { Edit1->setText(QtText(text)); },
        messages());
}

void TForm1::Button6Click()
{
    if (const auto written =
            SaveThreshold(Utf8Text(Edit1->text()), decimalSymbol_, configFilePath(), messages()))
        Edit1->setText(QtText(*written));
}

void TForm1::Timer1Timer()
{
    huakuang();
}

void TForm1::Timer2Timer()
{
    huakuang();
    Timer2->stop();
}

void TForm1::Label1MouseDown(Qt::MouseButton, Qt::MouseButtons, int x, int y)
{
    DragStart = QPoint(x, y);
    loupe_->setHeld(true); // up while the button is held, even at rest
    // Switching it on again must not restart its period.
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::Label1MouseMove(Qt::MouseButtons buttons, int x, int y)
{
    if (!(buttons & Qt::LeftButton))
        return;
    moveFrame(Label1->pos() + QPoint(x, y) - DragStart);
}

void TForm1::Label1MouseUp(Qt::MouseButton, Qt::MouseButtons, int, int)
{
    const CenterPoint center = CenterFromFrame(FrameOrigin, Label1->x(), Label1->y());
    Edit3->setText(QtText(CenterText(center.x, center.y)));
    loupe_->setHeld(false);
    Timer1->stop();
    huakuang();
}

bool TForm1::Edit1KeyPress(QChar key) const
{
    return IsThresholdKey(CodePointOf(key), decimalSymbol_);
}

void TForm1::Edit3Finished()
{
    const std::optional<CenterPoint> typed = ParseCenterText(Utf8Text(Edit3->text()));
    if (typed && CenterInPicture(*typed)) {
        const FramePoint at = FrameFromCenter(FrameOrigin, *typed);
        placeFrame(QPoint(at.left, at.top));
        showLoupe(*typed); // the pixel typed, odd or not
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label1) {
        // Qt hands every release to the widget that took the press, whatever
        // the button, so Timer1 always stops at the release.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            guarded([&] { Label1MouseDown(mouse->button(), mouse->buttons(), at.x(), at.y()); });
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            guarded([&] { Label1MouseMove(mouse->buttons(), at.x(), at.y()); });
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            guarded([&] { Label1MouseUp(mouse->button(), mouse->buttons(), at.x(), at.y()); });
            return true;
        }
        case QEvent::Move:
            describeHandle();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            updateOverlayArea(overlayFrame_); // the focus ring comes or goes
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange) {
        decimalSymbol_ = ReadDecimalSymbol();
        describeThresholdRestore();
    }
    QWidget::changeEvent(event);
}

} // namespace quenz
