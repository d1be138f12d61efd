/*
 * Writes a prepared report as one QDataStream sequence and reads it back field by field in the
 * same order. Nothing in the file names a field, so the save and the load have to change together,
 * along with the version. Saving asks the report for one page after another, which turns pages
 * made from rows into stored ones. Loading checks counts against the file's size before reserving
 * memory, and references before keeping a page. It gives up through one common error as soon as a
 * check fails.
 */
#include "platform/report/PreparedReportFile.h"

#include <QDataStream>
#include <QFile>

#include <cmath>

#include "platform/core/Exception.h"
#include "platform/report/WholeFile.h"
#include "platform/ui/QtText.h"

namespace report {
namespace {

constexpr quint32 kMagic = 0x54565250; // "TVRP"
// The load accepts exactly this number, so a change to the layout needs a new one, and older files
// then open only if the load learns to read both.
constexpr quint32 kVersion = 1;
constexpr quint32 kMaxCount = 50'000'000;

AnsiString ansiPath(const QString& path) {
    return fromQString(path);
}

// Rejects NaN, the infinities and anything from 100000 up in either direction, so later arithmetic
// on positions and gaps works with ordinary numbers.
bool reasonable(float v) {
    return std::isfinite(v) && v > -1e5f && v < 1e5f;
}

[[noreturn]] void invalid(const QString& path) {
    throw Exception("O arquivo \"" + ansiPath(path) + "\" n\xE3o \xE9 um relat\xF3rio salvo v\xE1lido");
}

void writeColor(QDataStream& s, const TReportColor& c) {
    s << static_cast<quint8>(c.kind) << c.value;
}

// A kind above 2 becomes None instead of failing the load; both fields are read first, so the
// stream stays in step either way.
TReportColor readColor(QDataStream& s) {
    quint8 kind = 0;
    quint32 value = 0;
    s >> kind >> value;
    TReportColor c;
    c.kind = kind <= 2 ? static_cast<TReportColor::Kind>(kind) : TReportColor::Kind::None;
    c.value = value;
    return c;
}

// A value above max falls back to the enumerator 0: with max 4, a stored 7 gives 0. The max passed
// in must follow the enum when it grows, or new values are lost on loading.
template <typename E> E readEnum(QDataStream& s, quint8 max) {
    quint8 v = 0;
    s >> v;
    return static_cast<E>(v <= max ? v : 0);
}

} // namespace

void SavePreparedReport(const TPreparedReport& report, const QString& path) {
    WriteWholeFile(path, [&](QIODevice& file) {
        QDataStream s(&file);
        s.setVersion(QDataStream::Qt_6_0);
        s << kMagic << kVersion << QString::fromStdString(report.Title) << report.PageWidth
          << report.PageHeight;
        s << static_cast<quint32>(report.Looks.size());
        for (const auto& l : report.Looks) {
            s << QString::fromStdString(l.Name) << static_cast<quint8>(l.Band);
            s << QString::fromStdString(l.Font.Name) << l.Font.Height << l.Font.Bold << l.Font.Italic;
            writeColor(s, l.Font.Color);
            writeColor(s, l.Fill);
            s << l.Frame.Left << l.Frame.Top << l.Frame.Right << l.Frame.Bottom << l.Frame.Width;
            writeColor(s, l.Frame.Color);
            s << static_cast<quint8>(l.HAlign) << static_cast<quint8>(l.VAlign) << l.GapX << l.GapY
              << l.WordWrap << l.Clipped;
        }
        s << static_cast<quint32>(report.PageCount());
        for (std::size_t i = 0; i < report.PageCount(); ++i) {
            // The shared pointer keeps the page alive while it is written, since the report itself
            // holds on to only the last few pages it made. Making the page may throw what reading
            // the rows throws.
            const auto made = report.Page(i);
            const auto& p = *made;
            s << static_cast<quint32>(p.Text.size());
            // The text goes out as its raw UTF-16 units, two bytes each, in the machine's byte
            // order; the load copies them back the same way.
            s.writeRawData(reinterpret_cast<const char*>(p.Text.data()), static_cast<int>(p.Text.size() * 2));
            s << static_cast<quint32>(p.Objects.size());
            for (const auto& o : p.Objects)
                s << o.Left << o.Top << o.Width << o.Height << o.Look << o.BandIndex << o.TextStart
                  << o.TextLength;
        }
        // The stream keeps its first error and ignores later writes, so this one check covers
        // everything written above.
        return s.status() == QDataStream::Ok;
    });
}

TPreparedReport LoadPreparedReport(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception("N\xE3o foi poss\xEDvel abrir o arquivo \"" + ansiPath(path) + "\"");
    QDataStream s(&file);
    s.setVersion(QDataStream::Qt_6_0);
    // Matches the precision the save writes with, the stream's default: a float takes eight bytes
    // in the file.
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
    quint32 magic = 0, version = 0;
    s >> magic >> version;
    if (s.status() != QDataStream::Ok || magic != kMagic || version != kVersion) invalid(path);
    TPreparedReport r;
    QString title;
    s >> title >> r.PageWidth >> r.PageHeight;
    r.Title = title.toStdString();
    // Written as a negated range so that NaN, which fails every comparison, is rejected too.
    if (!(r.PageWidth > 0 && r.PageWidth < 1e5 && r.PageHeight > 0 && r.PageHeight < 1e5)) invalid(path);
    quint32 looks = 0;
    s >> looks;
    // An object refers to its look by a 16-bit index.
    if (looks > 0xFFFF) invalid(path);
    for (quint32 i = 0; i < looks && s.status() == QDataStream::Ok; ++i) {
        TPreparedLook l;
        QString name, font;
        s >> name;
        l.Band = readEnum<TBandKind>(s, 4);
        s >> font >> l.Font.Height >> l.Font.Bold >> l.Font.Italic;
        l.Name = name.toStdString();
        l.Font.Name = font.toStdString();
        l.Font.Color = readColor(s);
        l.Fill = readColor(s);
        s >> l.Frame.Left >> l.Frame.Top >> l.Frame.Right >> l.Frame.Bottom >> l.Frame.Width;
        l.Frame.Color = readColor(s);
        l.HAlign = readEnum<THAlign>(s, 2);
        l.VAlign = readEnum<TVAlign>(s, 2);
        s >> l.GapX >> l.GapY >> l.WordWrap >> l.Clipped;
        if (!(l.Font.Height > 0 && l.Font.Height < 1000) || !(l.Frame.Width >= 0 && l.Frame.Width < 1000) ||
            !reasonable(l.GapX) || !reasonable(l.GapY))
            invalid(path);
        r.Looks.push_back(std::move(l));
    }
    quint32 pages = 0;
    s >> pages;
    // A page holds at least two 4-byte counts, for its text and its objects: an 800-byte file can
    // claim 100 pages but not 101.
    const qint64 size = file.size();
    // Every page takes eight bytes at least, so a count beyond that is not believed.
    if (s.status() != QDataStream::Ok || pages > kMaxCount || static_cast<qint64>(pages) * 8 > size)
        invalid(path);
    for (quint32 i = 0; i < pages; ++i) {
        TPreparedPage p;
        quint32 chars = 0;
        s >> chars;
        // Checked before the resize, so a damaged count cannot ask for far more memory than the
        // file could fill. The product is taken in 64 bits because it may not fit in 32.
        if (s.status() != QDataStream::Ok || static_cast<qint64>(chars) * 2 > size) invalid(path);
        p.Text.resize(chars);
        if (s.readRawData(reinterpret_cast<char*>(p.Text.data()), static_cast<int>(chars * 2)) !=
            static_cast<int>(chars * 2))
            invalid(path);
        quint32 objects = 0;
        s >> objects;
        // A floor, not the exact size: an object takes 46 bytes, four floats stored as doubles, a
        // 2-byte look and three 4-byte numbers.
        if (s.status() != QDataStream::Ok || static_cast<qint64>(objects) * 28 > size) invalid(path);
        p.Objects.resize(objects);
        for (auto& o : p.Objects) {
            s >> o.Left >> o.Top >> o.Width >> o.Height >> o.Look >> o.BandIndex >> o.TextStart >>
                o.TextLength;
            // The start is tested first so that the subtraction cannot wrap below zero. With 10
            // characters, start 8 and length 2 pass, while length 3 exceeds the 2 left. TextOf
            // relies on this range.
            if (o.Look >= r.Looks.size() || o.TextStart > chars || o.TextLength > chars - o.TextStart ||
                !reasonable(o.Left) || !reasonable(o.Top) || !reasonable(o.Width) || !reasonable(o.Height))
                invalid(path);
        }
        if (s.status() != QDataStream::Ok) invalid(path);
        r.AddPage(std::move(p));
    }
    return r;
}

} // namespace report
