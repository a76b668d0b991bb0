#pragma once
// The ESC/POS words the monitor speaks to a receipt printer, as pure functions:
// a job's 1-bit raster and its bytes, the real-time status answers and the
// printer's address as written in the settings file.

#include <QByteArray>
#include <QImage>
#include <QString>

#include "printing/PrinterStatus.h"

namespace kova::escpos {

// Options of one ESC/POS printer (the settings file's "EscPosPrinters" section).
struct PrinterConfig
{
    QString name;
    QString address;     // as written: tcp://HOST[:PORT] or usb:PATH
    QString host;        // tcp
    quint16 port = 9100; // tcp
    QString devicePath;  // usb
    int widthDots = 576; // printable width: 576 (80 mm paper) or 384 (58 mm)
    bool drawer = false; // kick the cash drawer after each customer receipt
    bool beep = false;   // beep with every kitchen slip
    enum class Ids
    {
        Auto,
        Yes,
        No
    } ids = Ids::Auto;     // answers process ids (GS ( H)
    int proofSeconds = 30; // how long to wait for the proof of print
    bool isTcp() const { return !host.isEmpty(); }
};

// "tcp://HOST[:PORT]" or "usb:PATH", optionally followed by ";key=value" options
// (width, drawer, beep, ids, proof). False with a reason when it does not parse.
bool ParsePrinterConfig(const QString& name, const QString& value, PrinterConfig& config, QString* error);

// The image as the printer's dots: black where the gray value is below 128, one bit per
// dot, rows padded to whole bytes, most significant bit leftmost, 1 = black.
QImage ToMonoRaster(const QImage& image);

struct JobBytes
{
    bool drawer = false; // ESC p 0 after the cut
    bool beep = false;   // ESC B before the cut
};

// A whole job: ESC @, the raster as GS v 0 bands of at most 256 rows, feed, GS V
// cut, and the asked-for drawer kick and beep. The raster is a Format_Mono image.
QByteArray EncodeJob(const QImage& mono, const JobBytes& extras);

// GS ( H fn 48 with four digit characters, and the answer that proves the job.
QByteArray ProcessIdRequest(const QByteArray& digits4);
QByteArray ProcessIdAnswer(const QByteArray& digits4);
// GS r 1: answered only once everything sent before it has been processed.
QByteArray TransmitStatusRequest();
// DLE EOT n.
QByteArray RealTimeStatusRequest(int n);

// A real-time status answer is a status byte: bits 1 and 4 set, 0 and 7 clear.
bool IsStatusByte(quint8 b);

// The condition from the answers to DLE EOT 1 (printer), 2 (offline cause) and
// 4 (roll paper sensor). The most urgent wins: paper out, cover open, offline
// (also an error), paper low.
PrinterStatus StatusFromRealTime(quint8 printer, quint8 offline, quint8 paper);

} // namespace kova::escpos
