#pragma once

#include "platform/gui/QtText.h"
#include "tests/support/Files.h"
#include "tests/support/Patience.h"
#include "tests/support/ProcStatus.h"
#include "tests/support/RecordingSink.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <unistd.h>

namespace quenz::testing {

// Red top-left, green top-right, blue bottom-left, white bottom-right: a
// swapped channel, a flip or a crop shows in the corners.
QImage Quadrants(QSize size);

// The picture encoded by Qt's writer for format ("png", "jpeg", "tiff"...).
QByteArray Encode(const QImage& image, const char* format, bool progressive = false);

// Formats Qt has no writer for here, written by hand.
QByteArray EncodeGif(const QImage& quadrants); // four colours only
// Uncompressed, version 2 footer, rows stored top-down or (the common way)
// bottom-up as the header says.
QByteArray EncodeTga(const QImage& image, bool bottomUp = false);
// The version 2 footer Qt's reader requires.
QByteArray TgaFooter();

// A PNG chunk with its length and checksum.
QByteArray PngChunk(const char* type, const QByteArray& data);
// A valid PNG header claiming size (RGBA, 8 bits a sample unless told),
// with a few bytes of pixel data only.
QByteArray PngClaiming(QSize size, int colourType = 6, int bitDepth = 8);
// A BMP header claiming 0x7FFFFFFF x 0x7FFFFFFF at 65535 bits a pixel.
QByteArray OverflowingBmp();
// A gzip stream of head, fill bytes of filler, then tail: compressed as it
// goes, so a large fill never sits in memory.
QByteArray Gzip(const QByteArray& head, qint64 fill, char filler, const QByteArray& tail);
// An 800x600 drawing of count overlapping translucent circles: slow to draw.
// Qt fills a large circle on several threads that meet after each one, so on
// a busy machine it waits for the slowest thread as often as there are
// circles; small ones are drawn on one thread, at the pace of the machine.
QByteArray ManyCircles(int count, int radius = 300);
// A complete grey PNG of side × side zero pixels: a few hundred kilobytes that
// decode to side² bytes.
QByteArray ZeroPngBomb(int side);

// Runs ImageMagick's convert in folder; its standard output. Ends the test
// program when convert fails.
QByteArray Magick(const QString& folder, const QStringList& arguments);

// A CMYK JPEG of one flat colour, stored inverted as Adobe writes it.
QByteArray EncodeCmykJpeg(QSize size, const unsigned char invertedCmyk[4]);
// Writes a large noisy JPEG row by row, never holding its pixels.
void WriteLargeJpeg(const QString& path, QSize size, int quality);

// Whether the process ended (a zombie counts as ended), asked until it has or
// kPatienceMs have passed.
bool ProcessGone(int pid);
// Every process whose parent is the one given (this one unless told),
// zombies included.
QList<int> ChildProcesses(int of = ::getpid());
// The process's parent, 0 when it is gone.
int ParentOf(int pid);

// Starts picture_stand_in_window (beside the test) with arguments, waits
// until its helper notes its process in pidFile, kills the window with no
// chance to end anything, and checks that the helper went with it.
void CheckHelperDiesWithTheWindow(const QStringList& arguments, const QString& pidFile);

// Peak resident memory since the last ResetPeakMemory (ProcStatus.h), in bytes.
qint64 PeakMemory();
qint64 ResidentMemory();

} // namespace quenz::testing
