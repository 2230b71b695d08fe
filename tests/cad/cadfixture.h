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

#include "platform/cp949.h"

namespace rz::test {

class DxfWriter {
public:
    void G(int code, const QByteArray& value)
    {
        out += QByteArray::number(code).rightJustified(3, ' ') + "\n" + value + "\n";
    }
    void G(int code, double value) { G(code, QByteArray::number(value, 'f', 6)); }
    void G(int code, int value) { G(code, QByteArray::number(value)); }
    QByteArray out;
};

inline QByteArray SmallDxf(bool withEntities = true, double z = 0)
{
    DxfWriter w;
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

inline bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

} // namespace rz::test
