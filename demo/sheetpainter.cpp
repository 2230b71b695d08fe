/*
 * Builds a synthetic scan from a SheetSpec in two phases. The constructor picks one builder by
 * kind, sets the paper and ink colours and fills four lists: filled rectangles, thick line
 * segments, blocks of text-like stripes, and font-rendered label masks. Row() then paints one
 * scanline by drawing every list item that crosses it, reading the lists but never changing them.
 * All randomness comes from generators seeded with spec.seed or from Hash of stored seeds, so the
 * same spec always gives the same picture.
 */
#include "demo/sheetpainter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace rz::demo {

namespace {

// Small deterministic generator (splitmix64), so that the same spec gives the same picture.
class Random {
public:
    // Scrambles the seed on the way in, so neighbouring seeds such as 1 and 2 start from unrelated
    // states.
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are inclusive and hi must not be below lo. For example, Range(0, 7) returns one of
    // 8 values, and Range(3, 9) one of 7.
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    // Keeps the top 53 bits of Next() (64 - 11) and scales them to a fraction in [0, 1). It is
    // compared against shares such as 0.3.
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t state_;
};

// Stateless mix of two values into one. PaintText chains it (block seed → line → word →
// character), so any row's glyphs can be recomputed without painting earlier rows.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t h = a * 0x85EBCA6Bu ^ (b + 0x9E3779B9u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Eight UTF-8 suffixes, picked in BuildMap with Range(0, 7), so the index stays within the array.
const char* kLotCategories[] = {"대", "전", "답", "임", "도", "구", "잡", "과"};

} // namespace

// Only the constructor fills rects_, segments_, text_ and labels_. After it returns, Row() only
// reads them.
SheetPainter::SheetPainter(const SheetSpec& spec) : spec_(spec)
{
    switch (spec_.kind) {
    case SheetKind::CardFront: BuildCard(true); break;
    case SheetKind::CardBack: BuildCard(false); break;
    case SheetKind::Ledger: BuildLedger(); break;
    case SheetKind::BookPage: BuildBookPage(); break;
    case SheetKind::Map: BuildMap(); break;
    }
}

// Adds four strips just inside the margin. The top and bottom strips span the full inner width and
// the sides span the full inner height, so the corners overlap. For example, with w = 2480, margin
// 99 and thickness 8, the top strip covers x 99..2381 and y 99..107.
void SheetPainter::AddFrame(int margin, int thickness, Rgb color)
{
    const int w = spec_.width, h = spec_.height;
    rects_.push_back({margin, margin, w - margin, margin + thickness, color});
    rects_.push_back({margin, h - margin - thickness, w - margin, h - margin, color});
    rects_.push_back({margin, margin, margin + thickness, h - margin, color});
    rects_.push_back({w - margin - thickness, margin, w - margin, h - margin, color});
}

// Adds rows + 1 horizontal and cols + 1 vertical rules at even fractions of the box; rows and cols
// must be positive. For example, y0 = 0, y1 = 100 and rows = 4 gives rules at 0, 25, 50, 75 and
// 100. Each rule runs thickness past x1 or y1, so the far corner is closed.
void SheetPainter::AddTable(int x0, int y0, int x1, int y1, int rows, int cols, int thickness, Rgb color)
{
    for (int r = 0; r <= rows; ++r) {
        const int y = y0 + (y1 - y0) * r / rows;
        rects_.push_back({x0, y, x1 + thickness, y + thickness, color});
    }
    for (int c = 0; c <= cols; ++c) {
        const int x = x0 + (x1 - x0) * c / cols;
        rects_.push_back({x, y0, x + thickness, y1 + thickness, color});
    }
}

// Renders the text once with Qt's font machinery and keeps only its coverage mask. The label
// colour is applied later in Row, so the mask itself is drawn in black.
void SheetPainter::AddLabel(const QString& text, int x, int y, int pixelSize, bool bold, Rgb color)
{
    if (text.isEmpty() || pixelSize <= 0)
        return;
    QFont font(QStringLiteral("NanumMyeongjo"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(text);
    // Two pixels of padding on each side keep antialiased edges inside the image.
    QImage image(bounds.width() + 4, bounds.height() + 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // bounds.top() is the negative extent above the baseline. Drawing at 2 - top puts the
        // ink's top edge two pixels into the image.
        painter.drawText(2 - bounds.left(), 2 - bounds.top(), text);
    }
    // Alpha8 keeps only coverage. Row blends label.color with it, so the pen colour used above
    // does not matter.
    labels_.push_back({x, y, image.convertToFormat(QImage::Format_Alpha8), color});
}

// One line of handwriting-like text in most cells of a table of rows x cols within box,
// from row firstRow on; a share `empty` of the cells stays blank. The text starts colW /
// leftDiv right of a cell's left edge and ends colW / rightDiv before its right edge.
void SheetPainter::AddCellText(const Rect& box, int rows, int cols, int firstRow, double empty, int leftDiv,
                               int rightDiv)
{
    // A fresh generator from spec_.seed, so a card's or a ledger's cell pattern depends only on
    // the seed. The order of Unit() and Next() calls below fixes which cells are blank.
    Random rnd(spec_.seed);
    const int rowH = (box.y1 - box.y0) / rows, colW = (box.x1 - box.x0) / cols;
    // The stripe height is 2/5 of the row, centred in the row. For example, rowH 100 gives glyph
    // 40 and a top offset of 30.
    const int glyph = rowH * 2 / 5;
    for (int r = firstRow; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (rnd.Unit() < empty)
                continue;
            // A one-line block whose pitch is the row height. The block seed comes from the
            // generator so that cells differ.
            text_.push_back({box.x0 + c * colW + colW / leftDiv, box.x0 + (c + 1) * colW - colW / rightDiv,
                             box.y0 + r * rowH + (rowH - glyph) / 2, 1, rowH, glyph,
                             static_cast<std::uint32_t>(rnd.Next())});
        }
    }
}

// Front and back share the frame and the ruled table. The front gets a centred title, a lower
// table top (h/6 instead of h/10) and a 22 × 6 grid, and the back a 28 × 5 grid.
void SheetPainter::BuildCard(bool front)
{
    const int w = spec_.width, h = spec_.height;
    paper_ = {250, 249, 244};
    ink_ = {35, 35, 40};
    const Rgb rule{60, 60, 70};
    // For example, a 2480-wide scan gives unit 4, so the frame is 8 pixels thick and the rules are
    // 4.
    const int unit = std::max(1, w / 620); // line thickness that scales with the scan
    AddFrame(w / 25, 2 * unit, rule);
    const int titleSize = h / 28;
    if (front) {
        const QString title = spec_.title.isEmpty() ? QStringLiteral("토 지 대 장") : spec_.title;
        // Centring estimates each character as titleSize wide, so the title is only roughly
        // centred.
        AddLabel(title, w / 2 - titleSize * title.size() / 2, h / 14, titleSize, true, ink_);
        if (!spec_.caption.isEmpty())
            AddLabel(spec_.caption, w / 12, h / 14 + titleSize * 3 / 2, titleSize / 3, false, ink_);
    } else if (!spec_.title.isEmpty()) {
        AddLabel(spec_.title, w / 12, h / 16, titleSize / 2, true, ink_);
    }
    const int x0 = w / 12, x1 = w - w / 12;
    const int y0 = front ? h / 6 : h / 10, y1 = h - h / 12;
    const int rows = front ? 22 : 28, cols = front ? 6 : 5;
    AddTable(x0, y0, x1, y1, rows, cols, unit, rule);
    // firstRow 0 fills every row, with about 35% of cells left empty.
    AddCellText({x0, y0, x1, y1, rule}, rows, cols, 0, 0.35, 10, 8);
}

void SheetPainter::BuildLedger()
{
    const int w = spec_.width, h = spec_.height;
    paper_ = {248, 247, 240};
    ink_ = {30, 30, 45};
    const Rgb rule{70, 70, 80};
    // Thinner rules than a card (w/900), since ledgers are laid out landscape and wide.
    const int unit = std::max(1, w / 900);
    AddFrame(w / 40, 2 * unit, rule);
    const int titleSize = h / 26;
    const QString title = spec_.title.isEmpty() ? QStringLiteral("공유지연명부") : spec_.title;
    AddLabel(title, w / 2 - titleSize * title.size() / 2, h / 20, titleSize, true, ink_);
    if (!spec_.caption.isEmpty())
        AddLabel(spec_.caption, w / 16, h / 20 + titleSize * 3 / 2, titleSize / 2, false, ink_);
    const int x0 = w / 16, x1 = w - w / 16, y0 = h / 6, y1 = h - h / 14;
    const int rows = 18, cols = 9;
    AddTable(x0, y0, x1, y1, rows, cols, unit, rule);
    // firstRow 1 keeps the header row of the ledger free of stripes.
    AddCellText({x0, y0, x1, y1, rule}, rows, cols, 1, 0.25, 12, 10);
}

void SheetPainter::BuildBookPage()
{
    const int w = spec_.width, h = spec_.height;
    // One generator drives both paragraph lengths and block seeds, so changing the call order
    // changes every page for a given seed.
    Random rnd(spec_.seed);
    paper_ = {252, 251, 247};
    ink_ = {25, 25, 30};
    const int titleSize = std::min(w, h) / 22;
    if (!spec_.title.isEmpty())
        AddLabel(spec_.title, w / 2 - titleSize * spec_.title.size() / 2, h / 12, titleSize, true, ink_);
    if (!spec_.caption.isEmpty())
        AddLabel(spec_.caption, w / 8, h / 12 + titleSize * 2, titleSize / 2, false, ink_);
    const int x0 = w / 8, x1 = w - w / 8;
    // The glyph height has a floor of 6 pixels, so small pages still get legible stripes. For
    // example, h = 3508 gives glyph 31 and pitch 62.
    const int glyph = std::max(6, h / 110);
    const int pitch = glyph * 2;
    int y = h / 5;
    // Paragraphs are laid out from h/5 down to h - h/6 (701 to 2924 for h = 3508).
    while (y < h - h / 6) {
        const int lines = rnd.Range(3, 9);
        const int room = (h - h / 6 - y) / pitch;
        // The last paragraph is cut to the lines that still fit. When no whole line fits, the loop
        // ends.
        const int n = std::min(lines, room);
        if (n <= 0)
            break;
        text_.push_back({x0, x1, y, n, pitch, glyph, static_cast<std::uint32_t>(rnd.Next())});
        // Leaves one blank pitch between paragraphs.
        y += n * pitch + pitch;
    }
    // A signature box at the bottom right.
    const int unit = std::max(1, w / 700);
    // A 1 × 2 table gives a box of two cells, drawn in the ink colour.
    AddTable(w - w / 3, h - h / 8, w - w / 8, h - h / 16, 1, 2, unit, ink_);
}

// Draws a double frame, a coordinate grid and a jittered lattice of parcels with lot labels. The
// colour flag switches to tinted paper, a reddish grid and blue ink.
void SheetPainter::BuildMap()
{
    const int w = spec_.width, h = spec_.height;
    Random rnd(spec_.seed);
    paper_ = spec_.color ? Rgb{247, 243, 228} : Rgb{246, 246, 246};
    ink_ = spec_.color ? Rgb{40, 40, 120} : Rgb{30, 30, 30};
    const Rgb grid = spec_.color ? Rgb{200, 120, 120} : Rgb{170, 170, 170};
    const Rgb parcel = spec_.color ? Rgb{30, 30, 30} : Rgb{20, 20, 20};
    const int unit = std::max(1, w / 2500);
    const int margin = std::min(w, h) / 20;
    AddFrame(margin, 3 * unit, ink_);
    // A thin inner frame 6 units inside the thick outer one.
    AddFrame(margin + 6 * unit, unit, ink_);
    // Coordinate grid.
    const int step = std::max(50, std::min(w, h) / 14);
    for (int x = margin + step; x < w - margin; x += step)
        rects_.push_back({x, margin, x + unit, h - margin, grid});
    for (int y = margin + step; y < h - margin; y += step)
        rects_.push_back({margin, y, w - margin, y + unit, grid});
    // Parcels: a jittered lattice of corners joined to their neighbours.
    const int inner = margin + 10 * unit;
    const int cell = std::max(80, std::min(w, h) / 16);
    // At least 2 × 2 parcels, even on small sheets.
    const int nx = std::max(2, (w - 2 * inner) / cell), ny = std::max(2, (h - 2 * inner) / cell);
    std::vector<std::pair<double, double>> pts(static_cast<size_t>((nx + 1) * (ny + 1)));
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            // Points on the outer edge are not jittered, so the parcel boundary stays a straight
            // rectangle. Inner points move by up to a quarter of a cell each way.
            const bool edgeX = i == 0 || i == nx, edgeY = j == 0 || j == ny;
            const double jx = edgeX ? 0 : (rnd.Unit() - 0.5) * cell * 0.5;
            const double jy = edgeY ? 0 : (rnd.Unit() - 0.5) * cell * 0.5;
            pts[static_cast<size_t>(j * (nx + 1) + i)] = {inner + double(i) * (w - 2 * inner) / nx + jx,
                                                          inner + double(j) * (h - 2 * inner) / ny + jy};
        }
    }
    const double half = std::max(1.0, unit * 1.5);
    auto at = [&](int i, int j) { return pts[static_cast<size_t>(j * (nx + 1) + i)]; };
    // Joins each point to its right and lower neighbours, so every lattice edge is added exactly
    // once.
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            const auto p = at(i, j);
            if (i < nx) {
                const auto q = at(i + 1, j);
                segments_.push_back({p.first, p.second, q.first, q.second, half, parcel});
            }
            if (j < ny) {
                const auto q = at(i, j + 1);
                segments_.push_back({p.first, p.second, q.first, q.second, half, parcel});
            }
            // About 30% of cells get a diagonal. The Unit() call happens only when the cell
            // exists, which keeps the sequence the same for a given size.
            if (i < nx && j < ny && rnd.Unit() < 0.3) { // a parcel split in two
                const auto q = at(i + 1, j + 1);
                segments_.push_back({p.first, p.second, q.first, q.second, half, parcel});
            }
        }
    }
    // Lot numbers with land categories.
    const int labelSize = std::max(10, cell / 6);
    // Lot numbers start at seed % 500 + 1 and increase per cell, row by row. Seed 1 gives lots 2,
    // 3, and so on.
    int lot = static_cast<int>(spec_.seed % 500) + 1;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const auto p = at(i, j), q = at(i + 1, j + 1);
            QString text = QString::number(lot++);
            // About 30% of lots get a "-n" suffix with n from 1 to 12, followed by a category.
            // This adds one or two further generator draws per lot.
            if (rnd.Unit() < 0.3)
                text += "-" + QString::number(rnd.Range(1, 12));
            text += QString::fromUtf8(kLotCategories[rnd.Range(0, 7)]);
            // Places the label near the cell's centre, shifted left and up by about its size so it
            // does not start exactly at the centre.
            AddLabel(text, static_cast<int>((p.first + q.first) / 2) - labelSize,
                     static_cast<int>((p.second + q.second) / 2) - labelSize / 2, labelSize, false, ink_);
        }
    }
    if (!spec_.title.isEmpty())
        AddLabel(spec_.title, margin + 20 * unit, margin / 4, margin / 2, true, ink_);
    if (!spec_.caption.isEmpty())
        AddLabel(spec_.caption, w / 2, h - margin + margin / 5, margin / 3, false, ink_);
}

// Fills the half-open span [x0, x1) after clipping it to the row. Negative or out-of-range spans,
// and empty ones, draw nothing.
void SheetPainter::Put(std::uint8_t* out, int x0, int x1, Rgb color) const
{
    x0 = std::max(0, x0);
    x1 = std::min(spec_.width, x1);
    if (x0 >= x1)
        return;
    if (spec_.color) {
        for (int x = x0; x < x1; ++x) {
            out[3 * x] = color.r;
            out[3 * x + 1] = color.g;
            out[3 * x + 2] = color.b;
        }
    } else {
        // Weighted grey in percent. For example, paper {250, 249, 244} gives 24875 / 100 = 248.
        const auto gray = static_cast<std::uint8_t>((color.r * 30 + color.g * 59 + color.b * 11) / 100);
        std::fill(out + x0, out + x1, gray);
    }
}

// Paints the part of a text block that falls on row y. Each glyph is a 5 × 5 on/off pattern
// stretched over cellW - gap pixels wide and glyph rows high.
void SheetPainter::PaintText(const TextBlock& block, int y, std::uint8_t* out) const
{
    const int rel = y - block.y0;
    if (rel < 0)
        return;
    const int line = rel / block.pitch;
    // Rows from glyph up to pitch within a line are the gap between lines and stay blank.
    const int inGlyph = rel % block.pitch;
    if (line >= block.lines || inGlyph >= block.glyph)
        return;
    // Glyphs are at least 3 pixels wide with at least a 1-pixel gap, so even tiny blocks show
    // separate characters.
    const int cellW = std::max(3, block.glyph * 9 / 10);
    const int gap = std::max(1, block.glyph / 6);
    // Seeded per line, so every row of a line sees the same words and characters.
    const std::uint32_t lineSeed = Hash(block.seed, static_cast<std::uint32_t>(line));
    // The last line of a paragraph is shorter.
    int end = block.x1;
    // Only multi-line blocks shorten their last line, to between 30% and 80% of the width. For
    // example, lineSeed % 100 = 50 gives 0.55 of the width.
    if (line == block.lines - 1 && block.lines > 1)
        end = block.x0 + static_cast<int>((block.x1 - block.x0) * (0.3 + 0.5 * (lineSeed % 100) / 100.0));
    // Maps the row within the glyph to pattern rows 0..4. For example, glyph 40 with inGlyph 17
    // gives pattern row 2.
    const int patternRow = inGlyph * 5 / block.glyph;
    int x = block.x0;
    std::uint32_t word = 0;
    while (x + cellW <= end) {
        const std::uint32_t wordSeed = Hash(lineSeed, word++);
        // Words are 1 to 6 characters long. The inner loop also stops at the line end, so a word
        // may be cut.
        const int chars = 1 + static_cast<int>(wordSeed % 6);
        for (int c = 0; c < chars && x + cellW <= end; ++c) {
            // The OR forces two pattern cells on, so no character comes out fully blank.
            const std::uint32_t bits = Hash(wordSeed, static_cast<std::uint32_t>(c)) | 0x1040u;
            const int drawn = cellW - gap;
            for (int col = 0; col < 5; ++col) {
                if (bits & (1u << (patternRow * 5 + col))) {
                    // Splits the drawn width into five columns. Rounding spreads leftover pixels
                    // over the columns.
                    const int a = x + col * drawn / 5, b = x + (col + 1) * drawn / 5;
                    Put(out, a, b, ink_);
                }
            }
            x += cellW;
        }
        // One cell of space follows every word, even the last one on a line.
        x += cellW; // the space between words
    }
}

// Paints in a fixed order: paper, rectangles, segments, text, then labels. Later layers cover
// earlier ones, and labels blend over whatever is beneath them.
void SheetPainter::Row(int y, std::uint8_t* out) const
{
    Put(out, 0, spec_.width, paper_);
    for (const Rect& r : rects_) {
        if (y >= r.y0 && y < r.y1)
            Put(out, r.x0, r.x1, r.color);
    }
    // Tests the segment against the pixel row's centre.
    const double yc = y + 0.5;
    for (const Segment& s : segments_) {
        // Skips segments whose vertical extent, widened by the half thickness, misses this row.
        const double ymin = std::min(s.y0, s.y1) - s.half, ymax = std::max(s.y0, s.y1) + s.half;
        if (yc < ymin || yc > ymax)
            continue;
        const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        const double xmin = std::min(s.x0, s.x1) - s.half, xmax = std::max(s.x0, s.x1) + s.half;
        double a = xmin, b = xmax;
        // For a sloped segment, the covered span is centred where the centre line crosses yc. A
        // near-horizontal segment falls back to its whole widened x-range.
        if (std::fabs(dy) > 1e-9) {
            const double xc = s.x0 + (yc - s.y0) * dx / dy;
            // The horizontal half-width of a band of perpendicular half-thickness half. For
            // example, a 45° segment with half 1.5 reaches about 2.12 pixels each way.
            const double reach = s.half * std::sqrt(dx * dx + dy * dy) / std::fabs(dy);
            a = std::max(xmin, xc - reach);
            b = std::min(xmax, xc + reach);
        }
        // Rounds outward, so thin lines never vanish between pixels.
        Put(out, static_cast<int>(std::floor(a)), static_cast<int>(std::ceil(b)), s.color);
    }
    for (const TextBlock& block : text_)
        PaintText(block, y, out);
    for (const Label& label : labels_) {
        const int ly = y - label.y;
        if (ly < 0 || ly >= label.mask.height())
            continue;
        const std::uint8_t* m = label.mask.constScanLine(ly);
        const int n = label.mask.width();
        for (int i = 0; i < n; ++i) {
            const int x = label.x + i;
            if (m[i] == 0 || x < 0 || x >= spec_.width)
                continue;
            const int alpha = m[i];
            if (spec_.color) {
                std::uint8_t* p = out + 3 * x;
                // Linear blend by coverage: alpha 255 gives the label colour and 0 leaves the
                // pixel unchanged.
                p[0] = static_cast<std::uint8_t>((p[0] * (255 - alpha) + label.color.r * alpha) / 255);
                p[1] = static_cast<std::uint8_t>((p[1] * (255 - alpha) + label.color.g * alpha) / 255);
                p[2] = static_cast<std::uint8_t>((p[2] * (255 - alpha) + label.color.b * alpha) / 255);
            } else {
                const int gray = (label.color.r * 30 + label.color.g * 59 + label.color.b * 11) / 100;
                // Grey sheets blend the label colour's grey value, using the same weights as Put.
                out[x] = static_cast<std::uint8_t>((out[x] * (255 - alpha) + gray * alpha) / 255);
            }
        }
    }
}

} // namespace rz::demo
