#pragma once
// A small DXF drawing for the CAD tests, written as group codes: layers BOUND (red), TEXT
// (green) and MARK (blue); a line (0,0)-(100,50) and an arc (centre (50,25), radius 10, 0 to
// 90 degrees) on BOUND; a closed polyline square (10,10)-(20,20) on MARK; the Korean text
// "지번 12" at (60,5), height 5, on TEXT (in the Korean code page); the block MARK (a line
// (-2,0)-(2,0) and a circle of radius 1, both on layer 0) inserted at (90,40), scale 2, on
// MARK. The drawing's extents are 0..100 by 0..50.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <utility>

#include "platform/cp949.h"

namespace rz::test {

// Writes groups as ASCII DXF, or as binary DXF (two-byte group codes, values typed by the
// code) when made with `binary` true.
class DxfWriter {
public:
    explicit DxfWriter(bool binary = false) : binary_(binary)
    {
        if (binary_)
            out = QByteArray("AutoCAD Binary DXF\r\n\x1a", 21) + '\0';
    }
    void G(int code, const QByteArray& value)
    {
        if (!binary_) {
            out += QByteArray::number(code).rightJustified(3, ' ') + "\n" + value + "\n";
            return;
        }
        Code(code);
        out += value;
        out += '\0';
    }
    void G(int code, const char* value) { G(code, QByteArray(value)); }
    void G(int code, double value)
    {
        if (!binary_) {
            G(code, QByteArray::number(value, 'f', 6));
            return;
        }
        Code(code);
        Raw(value);
    }
    void G(int code, int value)
    {
        if (!binary_) {
            G(code, QByteArray::number(value));
            return;
        }
        if (IsDouble(code)) {
            G(code, double(value));
            return;
        }
        Code(code);
        if ((code >= 90 && code <= 99) || (code >= 420 && code <= 459) || code == 1071)
            Raw(qint32(value));
        else if (code >= 290 && code <= 299)
            Raw(qint8(value));
        else
            Raw(qint16(value));
    }
    QByteArray out;

private:
    static bool IsDouble(int code)
    {
        return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239)
            || (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059);
    }
    template <class T>
    void Raw(T v)
    {
        // Little-endian, as the format has it (the machines here are little-endian too).
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void Code(int code) { Raw(quint16(code)); }
    bool binary_;
};

inline QByteArray SmallDxf(bool withEntities = true, double z = 0, bool binary = false)
{
    DxfWriter w(binary);
    w.G(0, "SECTION");
    w.G(2, "HEADER");
    w.G(9, "$ACADVER");
    w.G(1, "AC1009");
    w.G(9, "$DWGCODEPAGE");
    w.G(3, "ANSI_949");
    w.G(0, "ENDSEC");
    w.G(0, "SECTION");
    w.G(2, "TABLES");
    w.G(0, "TABLE");
    w.G(2, "LAYER");
    w.G(70, 4);
    const std::pair<const char*, int> layers[] = {{"0", 7}, {"BOUND", 1}, {"TEXT", 3}, {"MARK", 5}};
    for (const auto& [name, color] : layers) {
        w.G(0, "LAYER");
        w.G(2, name);
        w.G(70, 0);
        w.G(62, color);
        w.G(6, "CONTINUOUS");
    }
    w.G(0, "ENDTAB");
    w.G(0, "ENDSEC");
    w.G(0, "SECTION");
    w.G(2, "BLOCKS");
    w.G(0, "BLOCK");
    w.G(8, "0");
    w.G(2, "MARK");
    w.G(70, 0);
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(30, 0.0);
    w.G(3, "MARK");
    w.G(0, "LINE");
    w.G(8, "0");
    w.G(10, -2.0);
    w.G(20, 0.0);
    w.G(30, 0.0);
    w.G(11, 2.0);
    w.G(21, 0.0);
    w.G(31, 0.0);
    w.G(0, "CIRCLE");
    w.G(8, "0");
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(30, 0.0);
    w.G(40, 1.0);
    w.G(0, "ENDBLK");
    w.G(8, "0");
    w.G(0, "ENDSEC");
    w.G(0, "SECTION");
    w.G(2, "ENTITIES");
    if (withEntities) {
        w.G(0, "LINE");
        w.G(8, "BOUND");
        w.G(10, 0.0);
        w.G(20, 0.0);
        w.G(30, 0.0);
        w.G(11, 100.0);
        w.G(21, 50.0);
        w.G(31, z);
        w.G(0, "ARC");
        w.G(8, "BOUND");
        w.G(10, 50.0);
        w.G(20, 25.0);
        w.G(30, 0.0);
        w.G(40, 10.0);
        w.G(50, 0.0);
        w.G(51, 90.0);
        w.G(0, "LWPOLYLINE");
        w.G(8, "MARK");
        w.G(90, 4);
        w.G(70, 1);
        const std::pair<double, double> square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
        for (const auto& [x, y] : square) {
            w.G(10, x);
            w.G(20, y);
        }
        w.G(0, "TEXT");
        w.G(8, "TEXT");
        w.G(10, 60.0);
        w.G(20, 5.0);
        w.G(30, 0.0);
        w.G(40, 5.0);
        w.G(1, ToCp949(QStringLiteral("지번 12")));
        w.G(0, "INSERT");
        w.G(8, "MARK");
        w.G(2, "MARK");
        w.G(10, 90.0);
        w.G(20, 40.0);
        w.G(30, 0.0);
        w.G(41, 2.0);
        w.G(42, 2.0);
    }
    w.G(0, "ENDSEC");
    w.G(0, "EOF");
    return w.out;
}

// A drawing of `names` names read from the file: as many layers (each in the layer table and
// holding a line), as many block definitions (each holding a line), or as many inserts of
// blocks that the file never defines.
enum class ManyNames { Layers, Blocks, MissingInserts };

inline QByteArray ManyNamesDxf(ManyNames shape, int names)
{
    DxfWriter w;
    const auto name = [](char prefix, int i) { return prefix + QByteArray::number(i).rightJustified(6, '0'); };
    const auto line = [&](const QByteArray& layer, int i) {
        w.G(0, "LINE");
        w.G(8, layer);
        w.G(10, QByteArray::number(i % 1000));
        w.G(20, QByteArray::number(i / 1000));
        w.G(11, QByteArray::number(i % 1000 + 1));
        w.G(21, QByteArray::number(i / 1000 + 1));
    };
    if (shape == ManyNames::Layers) {
        w.G(0, "SECTION");
        w.G(2, "TABLES");
        w.G(0, "TABLE");
        w.G(2, "LAYER");
        for (int i = 0; i < names; ++i) {
            w.G(0, "LAYER");
            w.G(2, name('L', i));
            w.G(70, "0");
            w.G(62, QByteArray::number(1 + i % 255));
        }
        w.G(0, "ENDTAB");
        w.G(0, "ENDSEC");
    }
    if (shape == ManyNames::Blocks) {
        w.G(0, "SECTION");
        w.G(2, "BLOCKS");
        for (int i = 0; i < names; ++i) {
            w.G(0, "BLOCK");
            w.G(2, name('B', i));
            w.G(10, "0");
            w.G(20, "0");
            line("0", i);
            w.G(0, "ENDBLK");
        }
        w.G(0, "ENDSEC");
    }
    w.G(0, "SECTION");
    w.G(2, "ENTITIES");
    for (int i = 0; i < names; ++i) {
        if (shape == ManyNames::Layers) {
            line(name('L', i), i);
        } else if (shape == ManyNames::MissingInserts) {
            w.G(0, "INSERT");
            w.G(2, name('M', i));
            w.G(10, QByteArray::number(i % 1000));
            w.G(20, QByteArray::number(i / 1000));
        }
    }
    if (shape == ManyNames::Blocks)
        line("0", 0);
    w.G(0, "ENDSEC");
    w.G(0, "EOF");
    return w.out;
}

// A solid hatch of side x side squares on a grid of cells of 1 (each from 0.1 to 0.9 of its cell)
// with a square hole in each (0.4 to 0.6): all the squares first, then all the holes, as
// polyline loops (a hole far in the file from its square).
inline QByteArray SquaresWithHoles(int side)
{
    QByteArray f = "  0\nSECTION\n  2\nENTITIES\n  0\nHATCH\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  2\nSOLID\n"
                   " 70\n1\n 71\n0\n 91\n"
        + QByteArray::number(2 * side * side) + "\n";
    for (const double in : {0.1, 0.4})
        for (int i = 0; i < side * side; ++i) {
            const double x = i % side, y = i / side, a = in, b = 1 - in;
            f += " 92\n2\n 72\n0\n 73\n1\n 93\n4\n";
            for (const auto& [px, py] : {std::pair(a, a), std::pair(b, a), std::pair(b, b), std::pair(a, b)})
                f += " 10\n" + QByteArray::number(x + px, 'f', 2) + "\n 20\n" + QByteArray::number(y + py, 'f', 2) + "\n";
            f += " 97\n0\n";
        }
    return f + " 75\n0\n 76\n1\n 98\n0\n  0\nENDSEC\n  0\nEOF\n";
}

inline bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

} // namespace rz::test
