// The floor: the least a Qt Widgets program does to show an equal window: the
// same size, the same picture decoded the same way, the same texts in the same
// font, but none of the tool's behaviour.
#include "pictures/QtPicture.h"
#include "pictures/SamplePicture.h"
#include "resources/BuiltinFiles.h"
#include "window/qt/StartupTrace.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include <cstdio>

namespace {

class PictureWidget : public QWidget {
public:
    PictureWidget(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).drawImage(QRectF(0, 0, 400, 300), image_);
    }

private:
    QImage image_;
};

long long mainStart = 0;

// Painted at the same place in the stacking order as the tool's overlay, so
// both note the first frame at the same point of the same paint.
class PaintMarker : public QWidget {
public:
    explicit PaintMarker(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        static bool noted = false;
        if (!noted) {
            noted = true;
            std::fprintf(stderr, "main %lld first-paint %lld\n", mainStart,
                         quenz::MonotonicNanoseconds());
        }
    }
};

} // namespace

int main(int argc, char* argv[])
{
    mainStart = quenz::MonotonicNanoseconds();
    QApplication app(argc, argv);
    // Before the window that shows it in place, so that it outlives it.
    const quenz::Picture sample =
        quenz::DecodeSamplePicture(quenz::SamplePictureBytes(), QSize(400, 300));
    QWidget window;
    window.setFixedSize(573, 475);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    window.setFont(font);
    auto* picture = new PictureWidget(quenz::PictureImage(sample), &window);
    picture->setGeometry(88, 28, 400, 300);
    const struct {
        int kind; // 0 label, 1 button, 2 field
        QRect geometry;
        const char16_t* text;
    } controls[] = {
        {0, {188, 103, 200, 150}, u"按住移动"},
        {0, {88, 392, 88, 13}, u"当前中心点X,Y："},
        {0,
         {88, 340, 210, 46},
         u"注意：中心点初始默认为400,300,返回阈值默认为0.95,均需要保存,方可生效！"},
        {0, {88, 432, 84, 13}, u"当前返回阈值："},
        {1, {320, 339, 75, 25}, u"载入图片"},
        {1, {413, 339, 75, 25}, u"显示校准框"},
        {2, {177, 389, 121, 21}, u"400,300"},
        {1, {413, 387, 75, 25}, u"保存中心点"},
        {2, {177, 429, 121, 21}, u"0.95"},
        {1, {320, 387, 75, 25}, u"恢复默认"},
        {1, {320, 427, 75, 25}, u"恢复默认"},
        {1, {413, 427, 75, 25}, u"保存阈值"},
    };
    bool marked = false;
    for (const auto& c : controls) {
        if (c.kind == 1 && !marked) {
            new PaintMarker(&window);
            marked = true;
        }
        const QString text = QString::fromUtf16(c.text);
        QWidget* w = c.kind == 0   ? static_cast<QWidget*>(new QLabel(text, &window))
                     : c.kind == 1 ? static_cast<QWidget*>(new QPushButton(text, &window))
                                   : static_cast<QWidget*>(new QLineEdit(text, &window));
        w->setGeometry(c.geometry);
        if (c.geometry.height() == 46) {
            // The note under the picture wraps and is bold, as in the tool.
            auto* note = static_cast<QLabel*>(w);
            note->setWordWrap(true);
            QFont bold = font;
            bold.setBold(true);
            note->setFont(bold);
        }
    }
    window.show();
    return app.exec();
}
