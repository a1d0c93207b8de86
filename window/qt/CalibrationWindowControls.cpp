// Building the window: its controls from the layout table, the bottom edge
// sized for the readout, their order, their connections and what a screen
// reader says of them.
#include "calibration/Threshold.h"
#include "platform/gui/QtText.h"
#include "window/Layout.h"
#include "window/Readout.h"
#include "window/SavedValuesText.h"
#include "window/qt/Accessibility.h"
#include "window/qt/CalibrationWindow.h"
#include "window/qt/EnterPressesButton.h"
#include "window/qt/FieldKeyFilter.h"
#include "window/qt/FrameHandle.h"
#include "window/qt/FrameKeys.h"
#include "window/qt/FrameOverlay.h"
#include "window/qt/Loupe.h"
#include "window/qt/PictureView.h"
#include "window/qt/SavedMarker.h"
#include "window/qt/SavedValuesLine.h"
#include "window/qt/SavedValuesWatcher.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace quenz {

namespace {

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

QRect Place(LayoutRect r)
{
    return {r.left, r.top, r.width, r.height};
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, LayoutRect at)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(Place(at));
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, LayoutRect at)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(Place(at));
    return button;
}

} // namespace

void CalibrationWindow::createControls(Picture sample)
{
    setFont(LayoutFont());
    const QRect view = Place(layout::PictureView);
    // Creation order is stacking order: later controls lie above earlier ones.
    pictureView_ = new PictureView(this);
    pictureView_->setObjectName(QStringLiteral("pictureView"));
    pictureView_->setGeometry(view);
    pictureView_->setPicture(std::make_shared<const Picture>(std::move(sample)));
    pictureView_->setMouseTracking(true); // the readout follows the pointer
    pictureView_->installEventFilter(this);

    handle_ = new FrameHandle(this, view);
    handle_->setObjectName(QStringLiteral("frameHandle"));
    handle_->setGeometry(Place(layout::FrameHome));
    handle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColour(handle_, QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    handle_->setMouseTracking(true);
    handle_->installEventFilter(this);
    handle_->setFocusPolicy(Qt::StrongFocus); // so arrow keys can move it

    const QColor defaultText = QApplication::palette().color(QPalette::WindowText);
    centerLabel_ =
        MakeLabel(this, "centerLabel", QStringLiteral("当前中心点X,Y："), layout::CenterLabel);
    SetTextColour(centerLabel_, QPalette::WindowText, defaultText);
    note_ = MakeLabel(
        this, "note",
        QStringLiteral("注意：中心点初始默认为400,300,返回阈值默认为0.95,均需要保存,方可生效！"),
        layout::Note);
    note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note_->setWordWrap(true);
    note_->setFont(LayoutFont(true));
    SetTextColour(note_, QPalette::WindowText, QColor(0x80, 0x00, 0x80));
    thresholdLabel_ =
        MakeLabel(this, "thresholdLabel", QStringLiteral("当前返回阈值："), layout::ThresholdLabel);
    SetTextColour(thresholdLabel_, QPalette::WindowText, Qt::black);

    // What is in effect: the saved center under the red frame, and the
    // saved values along the window's free bottom edge.
    savedMarker_ = new SavedMarker(this);
    savedMarker_->setObjectName(QStringLiteral("savedMarker"));
    savedLine_ = new SavedValuesLine(this);
    savedLine_->setObjectName(QStringLiteral("savedValuesLine"));
    savedLine_->setGeometry(Place(layout::SavedValuesLine));
    SetTextColour(savedLine_, QPalette::WindowText, defaultText);
    // The pixel under the pointer, at the bottom edge's right.
    readout_ = MakeLabel(this, "pointerReadout", QString(), layout::PointerReadout);
    readout_->setTextFormat(Qt::PlainText);
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetTextColour(readout_, QPalette::WindowText, defaultText);

    overlay_ = new FrameOverlay(this, view);
    overlay_->setGeometry(rect());

    loupe_ = new Loupe(this);
    loupe_->setObjectName(QStringLiteral("loupe"));

    loadPictureButton_ = MakeButton(this, "loadPictureButton", QStringLiteral("载入图片"),
                                    layout::LoadPictureButton);
    showFrameButton_ =
        MakeButton(this, "showFrameButton", QStringLiteral("显示校准框"), layout::ShowFrameButton);
    centerField_ = new QLineEdit(QtText(DefaultCenterText), this);
    centerField_->setObjectName(QStringLiteral("centerField"));
    centerField_->setGeometry(Place(layout::CenterField));
    saveCenterButton_ = MakeButton(this, "saveCenterButton", QStringLiteral("保存中心点"),
                                   layout::SaveCenterButton);
    thresholdField_ = new QLineEdit(QtText(DefaultThresholdText(decimalSymbol_)), this);
    thresholdField_->setObjectName(QStringLiteral("thresholdField"));
    thresholdField_->setGeometry(Place(layout::ThresholdField));
    SetTextColour(thresholdField_, QPalette::Text, Qt::black);
    FieldKeyFilter::install(thresholdField_, [this](QChar ch) { return thresholdKeyAllowed(ch); });
    restoreCenterButton_ = MakeButton(this, "restoreCenterButton", QStringLiteral("恢复默认"),
                                      layout::RestoreCenterButton);
    restoreThresholdButton_ = MakeButton(this, "restoreThresholdButton", QStringLiteral("恢复默认"),
                                         layout::RestoreThresholdButton);
    saveThresholdButton_ = MakeButton(this, "saveThresholdButton", QStringLiteral("保存阈值"),
                                      layout::SaveThresholdButton);

    // The handle comes last, after the controls of the stored layout.
    QWidget* tabOrder[] = {loadPictureButton_,      showFrameButton_,     centerField_,
                           saveCenterButton_,       thresholdField_,      restoreCenterButton_,
                           restoreThresholdButton_, saveThresholdButton_, handle_};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    heldRedrawTimer_ = new QTimer(this);
    heldRedrawTimer_->setObjectName(QStringLiteral("heldRedrawTimer"));
    heldRedrawTimer_->setInterval(50);
    firstDrawTimer_ = new QTimer(this);
    firstDrawTimer_->setObjectName(QStringLiteral("firstDrawTimer"));
    firstDrawTimer_->setInterval(100);

    useSavedValues_ = new QAction(QtText(UseSavedValuesCaption), this);
    useSavedValues_->setObjectName(QStringLiteral("useSavedValues"));
    useSavedValues_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    addAction(useSavedValues_); // the shortcut works wherever the focus is
    savedLine_->addAction(useSavedValues_);
    savedLine_->setContextMenuPolicy(Qt::ActionsContextMenu);

    watcher_ = new SavedValuesWatcher([this] { guarded([this] { showSavedValues(); }); }, this);
    connectControls();
    describeControls();
}

void CalibrationWindow::connectControls()
{
    const QList<QPushButton*> buttons = {loadPictureButton_,      showFrameButton_,
                                         saveCenterButton_,       restoreCenterButton_,
                                         restoreThresholdButton_, saveThresholdButton_};
    for (QPushButton* button : buttons)
        EnterPressesButton::install(button);

    // Arrow keys move the center wherever the focus is, except in a text field.
    frameKeys_ =
        new FrameKeys([this](CenterStep step) { guarded([&] { nudgeCenter(step); }); }, this);
    handle_->installEventFilter(frameKeys_);
    for (QPushButton* button : buttons)
        button->installEventFilter(frameKeys_);
    connect(centerField_, &QLineEdit::editingFinished, this,
            [this] { guarded([this] { centerTyped(); }); });

    // A picture that fails to load still leaves the frame shown and drawn.
    connect(loadPictureButton_, &QPushButton::clicked, this, [this] {
        if (!guarded([this] { loadPicture(); }))
            drawFrame();
    });
    connect(showFrameButton_, &QPushButton::clicked, this,
            [this] { guarded([this] { showFrame(); }); });
    // Whatever a save did, the status line tells what the file holds now.
    connect(saveCenterButton_, &QPushButton::clicked, this, [this] {
        guarded([this] { saveCenter(); });
        guarded([this] { showSavedValues(); });
    });
    connect(restoreCenterButton_, &QPushButton::clicked, this,
            [this] { guarded([this] { restoreCenter(); }); });
    connect(restoreThresholdButton_, &QPushButton::clicked, this,
            [this] { guarded([this] { restoreThreshold(); }); });
    connect(saveThresholdButton_, &QPushButton::clicked, this, [this] {
        guarded([this] { saveThreshold(); });
        guarded([this] { showSavedValues(); });
    });
    connect(heldRedrawTimer_, &QTimer::timeout, this,
            [this] { guarded([this] { redrawWhileHeld(); }); });
    connect(firstDrawTimer_, &QTimer::timeout, this, [this] { guarded([this] { firstDraw(); }); });
    connect(useSavedValues_, &QAction::triggered, this,
            [this] { guarded([this] { useSavedValues(); }); });
}

void CalibrationWindow::placeBottomEdge()
{
    const QFontMetricsF metrics(readout_->font());
    const FileSize file = pictureView_->picture().fullSize;
    qreal widest = 0; // layout units
    for (const std::string& text : WidestReadoutTexts(file, state_.bounds()))
        widest = std::max(widest, metrics.horizontalAdvance(QtText(text)));
    const layout::BottomEdge edge = layout::SplitBottomEdge(int(std::ceil(widest)));
    savedLine_->setGeometry(Place(edge.savedValuesLine));
    readout_->setGeometry(Place(edge.pointerReadout));
}

// What a screen reader says of each control, beyond the caption it shows.
void CalibrationWindow::describeControls()
{
    pictureView_->setAccessibleName(QStringLiteral("图片"));
    centerLabel_->setBuddy(centerField_);
    thresholdLabel_->setBuddy(thresholdField_);
    restoreCenterButton_->setAccessibleDescription(
        QStringLiteral("把中心点恢复为默认值400,300，校准框回到起始位置"));
    describeThresholdRestore();
    PresentAsMovableHandle(handle_);
    handle_->setAccessibleName(QStringLiteral("校准框"));
    // Layers that only draw; the handle's description and the status line say
    // what the loupe and the green cross show.
    for (QWidget* layer : {static_cast<QWidget*>(overlay_), static_cast<QWidget*>(loupe_),
                           static_cast<QWidget*>(savedMarker_)})
        HideFromAccessibility(layer);
}

void CalibrationWindow::describeThresholdRestore()
{
    restoreThresholdButton_->setAccessibleDescription(QStringLiteral("把返回阈值恢复为默认值") +
                                                      QtText(DefaultThresholdText(decimalSymbol_)));
}

} // namespace quenz
