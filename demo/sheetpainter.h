#pragma once
// Procedural document pictures for the demo scans: paper, frame, ruled tables, grid lines,
// parcel lines, text-like stripes and a few rendered labels. Every row is computed on its own
// (in any order), so that writers can stream pictures of any size.
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace rz::demo {

enum class SheetKind {
    CardFront, // land-register card, front: title, ruled table, entries
    CardBack,  // back of a card: ruled table with entries
    Ledger,    // landscape ledger page or co-owner list
    BookPage,  // page of a bound document: title and paragraphs
    Map,       // map sheet: frame, grid, parcel lines, lot numbers
};

struct SheetSpec {
    SheetKind kind = SheetKind::BookPage;
    int width = 2480;
    int height = 3508;
    bool color = false;     // rows of 3 bytes (RGB) instead of 1 (gray)
    std::uint32_t seed = 1; // varies the content
    QString title;          // drawn near the top (maps: in the margin)
    QString caption;        // a smaller second line
};

class SheetPainter {
public:
    // Renders the labels; call it on the thread that owns the fonts (the program's main
    // thread). Row() may then run on any thread.
    explicit SheetPainter(const SheetSpec& spec);

    const SheetSpec& spec() const { return spec_; }
    int channels() const { return spec_.color ? 3 : 1; }
    // Fills row y (width x channels bytes).
    void Row(int y, std::uint8_t* out) const;

private:
    struct Rgb { std::uint8_t r, g, b; };
    struct Rect { int x0, y0, x1, y1; Rgb color; };          // filled, x1/y1 exclusive
    struct Segment { double x0, y0, x1, y1, half; Rgb color; };
    struct TextBlock { int x0, x1, y0, lines, pitch, glyph; std::uint32_t seed; };
    struct Label { int x, y; QImage mask; Rgb color; };     // mask: Grayscale8 coverage

    void AddFrame(int margin, int thickness, Rgb color);
    void AddTable(int x0, int y0, int x1, int y1, int rows, int cols, int thickness, Rgb color);
    void AddLabel(const QString& text, int x, int y, int pixelSize, bool bold, Rgb color);
    void AddCellText(const Rect& box, int rows, int cols, int firstRow, double empty, int leftDiv, int rightDiv);
    void BuildCard(bool front);
    void BuildLedger();
    void BuildBookPage();
    void BuildMap();
    void PaintText(const TextBlock& block, int y, std::uint8_t* out) const;
    void Put(std::uint8_t* out, int x0, int x1, Rgb color) const;

    SheetSpec spec_;
    Rgb paper_{255, 255, 255};
    Rgb ink_{30, 30, 30};
    std::vector<Rect> rects_;
    std::vector<Segment> segments_;
    std::vector<TextBlock> text_;
    std::vector<Label> labels_;
};

} // namespace rz::demo
