#include "cad/caddxf.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <dime/Input.h>
#include <dime/Layer.h>
#include <dime/Model.h>
#include <dime/State.h>
#include <dime/entities/Arc.h>
#include <dime/entities/Block.h>
#include <dime/entities/Circle.h>
#include <dime/entities/Ellipse.h>
#include <dime/entities/Entity.h>
#include <dime/entities/FaceEntity.h>
#include <dime/entities/Insert.h>
#include <dime/entities/LWPolyline.h>
#include <dime/entities/Line.h>
#include <dime/entities/Point.h>
#include <dime/entities/Polyline.h>
#include <dime/entities/Spline.h>
#include <dime/entities/Text.h>
#include <dime/entities/Vertex.h>
#include <dime/sections/BlocksSection.h>
#include <dime/sections/HeaderSection.h>

#include "platform/cp949.h"
#include "cad/caddrawing.h"

namespace rz::cad {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxArrayCells = 100000;

bool Is(const dimeEntity* e, const char* name)
{
    return std::strcmp(e->getEntityName(), name) == 0;
}

// Values of an entity's records; the group code decides the value's type.
double Dbl(const dimeEntity* e, int code, double def, int index = 0)
{
    dimeParam p;
    return e->getRecord(code, p, index) ? double(p.double_data) : def;
}

int Int(const dimeEntity* e, int code, int def)
{
    dimeParam p;
    if (!e->getRecord(code, p))
        return def;
    if (code >= 90 && code <= 99)
        return int(p.int32_data);
    if (code >= 280 && code <= 289)
        return p.int8_data;
    return p.int16_data;
}

const char* Str(const dimeEntity* e, int code, int index = 0)
{
    dimeParam p;
    return e->getRecord(code, p, index) ? p.string_data : nullptr;
}

class Reader {
public:
    explicit Reader(Drawing& d) : d_(d) {}

    bool Read(dimeModel& model)
    {
        ReadHeader(model);
        for (int i = 0; i < model.getNumLayers(); ++i)
            LayerIndex(model.getLayer(i));
        auto* bs = static_cast<dimeBlocksSection*>(model.findSection("BLOCKS"));
        if (bs) {
            for (int i = 0; i < bs->getNumBlocks(); ++i) {
                Block b;
                b.name = Decode(bs->getBlock(i)->getName());
                blockIndex_[bs->getBlock(i)] = int(d_.blocks.size());
                blockByName_[b.name] = int(d_.blocks.size());
                d_.blocks.push_back(std::move(b));
            }
            for (int i = 0; i < bs->getNumBlocks(); ++i) {
                dimeBlock* blk = bs->getBlock(i);
                std::vector<Entity> list;
                for (int k = 0; k < blk->getNumEntities(); ++k)
                    Convert(blk->getEntity(k), list);
                d_.blocks[size_t(i)].entities = std::move(list);
            }
        }
        model.traverseEntities(&Reader::Visit, this, false, false, false);
        d_.Finish();
        return true;
    }

private:
    static bool Visit(const dimeState* state, dimeEntity* e, void* self)
    {
        auto* r = static_cast<Reader*>(self);
        r->Convert(e, r->d_.entities);
        return true;
    }

    void ReadHeader(dimeModel& model)
    {
        auto* hs = static_cast<dimeHeaderSection*>(model.findSection("HEADER"));
        if (!hs)
            return;
        int codes[2];
        dimeParam params[2];
        if (hs->getVariable("$ACADVER", codes, params, 1) == 1 && codes[0] == 1 && params[0].string_data)
            utf8_ = std::strcmp(params[0].string_data, "AC1021") >= 0;
        if (hs->getVariable("$DWGCODEPAGE", codes, params, 1) == 1 && codes[0] == 3 && params[0].string_data)
            korean_ = std::strstr(params[0].string_data, "949") != nullptr;
    }

    QString Decode(const char* s) const
    {
        if (!s)
            return QString();
        const QByteArray bytes(s);
        if (utf8_ || (!korean_ && IsValidUtf8(bytes)))
            return QString::fromUtf8(bytes);
        return FromCp949(bytes);
    }

    int LayerIndex(const dimeLayer* layer)
    {
        if (!layer)
            layer = dimeLayer::getDefaultLayer();
        const auto it = layerIndex_.find(layer);
        if (it != layerIndex_.end())
            return it->second;
        const QString name = Decode(layer->getLayerName());
        for (size_t i = 0; i < d_.layers.size(); ++i)
            if (d_.layers[i].name == name) {
                layerIndex_[layer] = int(i);
                return int(i);
            }
        Layer l;
        l.name = name;
        const int c = layer->getColorNumber();
        l.color = c == 0 ? 7 : std::abs(c);
        // A layer switched off (negative colour) or frozen starts hidden.
        l.visible = c >= 0 && !(layer->getFlags() & dimeLayer::FROZEN);
        d_.layers.push_back(l);
        layerIndex_[layer] = int(d_.layers.size() - 1);
        return int(d_.layers.size() - 1);
    }

    // Object coordinates of an entity whose extrusion points down are mirrored in x.
    static bool Mirrored(const dimeEntity* e) { return Dbl(e, 230, 1.0) < 0; }

    void AddInsertOf(int block, const QTransform& m, int cols, int rows, double colSp, double rowSp,
                     double angle, int layer, int color, std::vector<Entity>& into)
    {
        Insert ins;
        ins.block = block;
        ins.m = m;
        cols = std::max(1, cols);
        rows = std::max(1, rows);
        if (double(cols) * rows > kMaxArrayCells)
            cols = rows = 1;
        ins.cols = cols;
        ins.rows = rows;
        const double c = std::cos(angle * kPi / 180.0), s = std::sin(angle * kPi / 180.0);
        ins.colDx = colSp * c;
        ins.colDy = colSp * s;
        ins.rowDx = -rowSp * s;
        ins.rowDy = rowSp * c;
        d_.AddInsert(into, layer, color, ins);
    }

    void AddTextRecord(const dimeEntity* e, int vjustCode, int layer, int color, std::vector<Entity>& into)
    {
        if (Int(e, 70, 0) & 1)
            return; // an invisible attribute
        Text t;
        t.text = DxfUnescape(Decode(Str(e, 1)));
        t.hjust = uint8_t(Int(e, 72, 0));
        t.vjust = uint8_t(Int(e, vjustCode, 0));
        dimeParam p;
        const bool second = (t.hjust || t.vjust) && e->getRecord(11, p);
        t.x = second ? Dbl(e, 11, 0) : Dbl(e, 10, 0);
        t.y = second ? Dbl(e, 21, 0) : Dbl(e, 20, 0);
        t.height = Dbl(e, 40, 0);
        t.rotation = Dbl(e, 50, 0);
        t.widthFactor = Dbl(e, 41, 1);
        if (Mirrored(e))
            t.x = -t.x;
        d_.AddText(into, layer, color, std::move(t));
    }

    void AddMText(const dimeEntity* e, int layer, int color, std::vector<Entity>& into)
    {
        QByteArray raw;
        for (int i = 0; const char* chunk = Str(e, 3, i); ++i)
            raw += chunk;
        if (const char* last = Str(e, 1))
            raw += last;
        const QString text = PlainMText(DxfUnescape(Decode(raw.constData())));
        const double h = Dbl(e, 40, 0);
        if (text.isEmpty() || !(h > 0))
            return;
        double rot = Dbl(e, 50, 0);
        const double dx = Dbl(e, 11, 0), dy = Dbl(e, 21, 0);
        if (dx != 0 || dy != 0)
            rot = std::atan2(dy, dx) * 180.0 / kPi;
        // Attachment 1..9: top, middle, bottom rows of left, centre, right.
        const int att = std::clamp(Int(e, 71, 1), 1, 9);
        Text t;
        t.text = text;
        t.x = Dbl(e, 10, 0);
        t.y = Dbl(e, 20, 0);
        t.height = h;
        t.rotation = rot;
        t.widthFactor = 1;
        t.hjust = uint8_t((att - 1) % 3);
        t.vjust = uint8_t(3 - (att - 1) / 3); // 3 top, 2 middle, 1 bottom
        d_.AddText(into, layer, color, std::move(t));
    }

    void Convert(dimeEntity* e, std::vector<Entity>& into)
    {
        if (!e || e->isDeleted())
            return;
        const int layer = LayerIndex(e->getLayer());
        const int color = e->getColorNumber();
        if (Is(e, "LINE")) {
            auto* l = static_cast<dimeLine*>(e);
            const dimeVec3f a = l->getCoords(0), b = l->getCoords(1);
            d_.NoteZ(a.z);
            d_.NoteZ(b.z);
            d_.AddLine(into, layer, color, a.x, a.y, b.x, b.y);
        } else if (Is(e, "POINT")) {
            const dimeVec3f p = static_cast<dimePoint*>(e)->getCoords();
            d_.NoteZ(p.z);
            d_.AddPoint(into, layer, color, p.x, p.y);
        } else if (Is(e, "CIRCLE") || Is(e, "ARC")) {
            Arc a{};
            dimeVec3f c;
            if (Is(e, "CIRCLE")) {
                auto* ci = static_cast<dimeCircle*>(e);
                c = ci->getCenter();
                a.r = ci->getRadius();
                a.a0 = 0;
                a.a1 = 360;
            } else {
                auto* ar = static_cast<dimeArc*>(e);
                ar->getCenter(c);
                a.r = ar->getRadius();
                a.a0 = ar->getStartAngle();
                a.a1 = ar->getEndAngle();
            }
            a.cx = c.x;
            a.cy = c.y;
            a.ratio = 1;
            if (Mirrored(e)) {
                a.cx = -a.cx;
                const double s = 180.0 - a.a1, t = 180.0 - a.a0;
                a.a0 = s;
                a.a1 = t;
            }
            d_.NoteZ(c.z);
            d_.AddArc(into, layer, color, a);
        } else if (Is(e, "ELLIPSE")) {
            auto* el = static_cast<dimeEllipse*>(e);
            const dimeVec3f c = el->getCenter(), m = el->getMajorAxisEndpoint();
            Arc a{};
            a.cx = c.x;
            a.cy = c.y;
            a.r = std::hypot(double(m.x), double(m.y));
            a.ratio = el->getMinorMajorRatio();
            a.rot = std::atan2(double(m.y), double(m.x)) * 180.0 / kPi;
            a.a0 = el->getStartParam() * 180.0 / kPi;
            a.a1 = el->getEndParam() * 180.0 / kPi;
            if (std::abs(a.a1 - a.a0) >= 359.99) {
                a.a0 = 0;
                a.a1 = 360;
            }
            d_.NoteZ(c.z);
            d_.AddArc(into, layer, color, a);
        } else if (Is(e, "LWPOLYLINE")) {
            auto* p = static_cast<dimeLWPolyline*>(e);
            const int n = p->getNumVertices();
            const dxfdouble* xs = p->getXCoords();
            const dxfdouble* ys = p->getYCoords();
            const dxfdouble* bs = p->getBulges();
            const bool mirror = Mirrored(e);
            std::vector<Vertex> pts;
            pts.reserve(size_t(std::max(n, 0)));
            for (int i = 0; i < n && xs && ys; ++i)
                pts.push_back({float(mirror ? -xs[i] : xs[i]), float(ys[i]),
                               float(bs ? (mirror ? -bs[i] : bs[i]) : 0)});
            d_.NoteZ(p->getElevation());
            d_.AddPolyline(into, layer, color, pts, p->getFlags() & 1);
        } else if (Is(e, "POLYLINE")) {
            auto* p = static_cast<dimePolyline*>(e);
            if (p->getType() != dimePolyline::POLYLINE)
                return; // meshes are surfaces of 3D models
            std::vector<Vertex> pts;
            const bool mirror = !(p->getFlags() & dimePolyline::IS_POLYLINE_3D) && Mirrored(e);
            for (int i = 0; i < p->getNumCoordVertices(); ++i) {
                dimeVertex* v = p->getCoordVertex(i);
                const dimeVec3f c = v->getCoords();
                d_.NoteZ(c.z);
                const double bulge = Dbl(v, 42, 0);
                pts.push_back({float(mirror ? -c.x : c.x), float(c.y), float(mirror ? -bulge : bulge)});
            }
            d_.AddPolyline(into, layer, color, pts, p->getFlags() & dimePolyline::CLOSED);
        } else if (Is(e, "SOLID") || Is(e, "TRACE") || Is(e, "3DFACE")) {
            auto* f = static_cast<dimeFaceEntity*>(e);
            // Solids and traces list their corners crosswise (1, 2, 4, 3).
            const bool cross = !Is(e, "3DFACE");
            const int order[4] = {0, 1, cross ? 3 : 2, cross ? 2 : 3};
            std::vector<Vertex> pts;
            for (int i : order) {
                const dimeVec3f v = f->getVertex(i);
                d_.NoteZ(v.z);
                pts.push_back({float(v.x), float(v.y), 0});
            }
            d_.AddPolyline(into, layer, color, pts, true);
        } else if (Is(e, "SPLINE")) {
            auto* s = static_cast<dimeSpline*>(e);
            std::vector<Vertex> pts;
            const bool fit = s->getNumFitPoints() > 1;
            const int n = fit ? s->getNumFitPoints() : s->getNumControlPoints();
            for (int i = 0; i < n; ++i) {
                const dimeVec3f v = fit ? s->getFitPoint(i) : s->getControlPoint(i);
                pts.push_back({float(v.x), float(v.y), 0});
            }
            d_.AddPolyline(into, layer, color, pts, s->getFlags() & dimeSpline::CLOSED);
        } else if (Is(e, "TEXT")) {
            auto* t = static_cast<dimeText*>(e);
            Text x;
            x.text = DxfUnescape(Decode(t->getTextString()));
            dimeVec3f o;
            t->getOrigin(o);
            x.hjust = uint8_t(std::clamp(int(t->getHJust()), 0, 5));
            x.vjust = uint8_t(std::clamp(int(t->getVJust()), 0, 3));
            dimeVec3f second;
            if ((x.hjust || x.vjust) && x.hjust != 3 && x.hjust != 5 && t->getSecond(second))
                o = second;
            if (x.hjust == 3 || x.hjust == 5)
                x.hjust = 0;
            x.x = Mirrored(e) ? -o.x : o.x;
            x.y = o.y;
            x.height = t->getHeight();
            x.rotation = t->getRotation();
            x.widthFactor = Dbl(e, 41, 1);
            d_.NoteZ(o.z);
            d_.AddText(into, layer, color, std::move(x));
        } else if (Is(e, "ATTRIB")) {
            AddTextRecord(e, 74, layer, color, into);
        } else if (Is(e, "MTEXT")) {
            AddMText(e, layer, color, into);
        } else if (Is(e, "INSERT")) {
            auto* ins = static_cast<dimeInsert*>(e);
            dimeBlock* blk = ins->getBlock();
            const auto it = blk ? blockIndex_.find(blk) : blockIndex_.end();
            if (it == blockIndex_.end())
                return;
            const dimeVec3f base = blk->getBasePoint();
            const dimeVec3f at = ins->getInsertionPoint();
            const dimeVec3f sc = ins->getScale();
            const double angle = ins->getRotAngle();
            // Block point -> less the base point, scaled, turned, moved to the insertion point.
            QTransform rot;
            rot.rotate(angle);
            QTransform m = QTransform::fromTranslate(-base.x, -base.y) * QTransform::fromScale(sc.x, sc.y) * rot
                * QTransform::fromTranslate(at.x, at.y);
            if (Mirrored(e))
                m = m * QTransform::fromScale(-1, 1);
            d_.NoteZ(at.z);
            AddInsertOf(it->second, m, Int(e, 70, 1), Int(e, 71, 1), Dbl(e, 44, 0), Dbl(e, 45, 0), angle,
                        layer, color, into);
        } else if (Is(e, "DIMENSION")) {
            // A dimension is drawn by its anonymous block, placed in drawing coordinates.
            const char* name = Str(e, 2);
            const auto it = name ? blockByName_.find(Decode(name)) : blockByName_.end();
            if (it != blockByName_.end())
                AddInsertOf(it->second, QTransform(), 1, 1, 0, 0, 0, layer, color, into);
        }
    }

    Drawing& d_;
    bool utf8_ = false;
    bool korean_ = false;
    std::unordered_map<const dimeLayer*, int> layerIndex_;
    std::unordered_map<const dimeBlock*, int> blockIndex_;
    std::unordered_map<QString, int> blockByName_;
};

} // namespace

QString DxfUnescape(const QString& in)
{
    if (!in.contains(QLatin1Char('\\')) && !in.contains(QLatin1String("%%")))
        return in;
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        if (c == QLatin1Char('\\') && in.mid(i + 1, 2).compare(QLatin1String("U+"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const uint code = in.mid(i + 3, 4).toUInt(&ok, 16);
            if (ok && in.mid(i + 3, 4).size() == 4) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        if (c == QLatin1Char('\\') && in.mid(i + 1, 3).compare(QLatin1String("M+3"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const uint code = in.mid(i + 4, 4).toUInt(&ok, 16);
            if (ok && in.mid(i + 4, 4).size() == 4) {
                QByteArray two;
                two += char(code >> 8);
                two += char(code & 0xFF);
                out += FromCp949(two);
                i += 7;
                continue;
            }
        }
        if (c == QLatin1Char('%') && i + 2 < in.size() && in.at(i + 1) == QLatin1Char('%')) {
            const QChar k = in.at(i + 2).toLower();
            const char16_t sub = k == QLatin1Char('c') ? u'\u2300'
                : k == QLatin1Char('d')                ? u'\u00B0'
                : k == QLatin1Char('p')                ? u'\u00B1'
                : k == QLatin1Char('%')                ? u'%'
                                                       : 0;
            if (sub) {
                out += QChar(sub);
                i += 2;
                continue;
            }
            if (k == QLatin1Char('u') || k == QLatin1Char('o')) {
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString PlainMText(const QString& in)
{
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        if (c == QLatin1Char('{') || c == QLatin1Char('}'))
            continue;
        if (c != QLatin1Char('\\') || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        const QChar k = in.at(++i);
        switch (k.toLatin1()) {
        case 'P':
            out += QLatin1Char('\n');
            break;
        case '~':
            out += QLatin1Char(' ');
            break;
        case '\\':
        case '{':
        case '}':
            out += k;
            break;
        case 'S': { // stacked text "a^b;" or "a/b;" or "a#b;"
            const qsizetype end = in.indexOf(QLatin1Char(';'), i);
            QString s = in.mid(i + 1, end < 0 ? -1 : end - i - 1);
            s.replace(QLatin1Char('^'), QLatin1Char('/')).replace(QLatin1Char('#'), QLatin1Char('/'));
            out += s;
            i = end < 0 ? in.size() : end;
            break;
        }
        case 'L':
        case 'l':
        case 'O':
        case 'o':
        case 'K':
        case 'k':
            break; // underline, overline, strike-through switches
        default: { // a code with a value up to ';': \f \F \H \C \c \W \Q \T \A \p
            const qsizetype end = in.indexOf(QLatin1Char(';'), i);
            i = end < 0 ? in.size() : end;
            break;
        }
        }
    }
    return out;
}

bool ReadDxfFile(const QString& path, Drawing& drawing, QString& error)
{
    dimeInput in;
    if (!QFile::exists(path) || !in.setFile(QFile::encodeName(path).constData())) {
        error = QStringLiteral("\"%1\" 파일을 열 수 없습니다.").arg(path);
        return false;
    }
    dimeModel model(true);
    if (!model.read(&in)) {
        error = QStringLiteral("\"%1\" 파일은 올바른 DXF 도면이 아닙니다 (%2행).").arg(path).arg(in.getFilePosition());
        return false;
    }
    Reader reader(drawing);
    return reader.Read(model);
}

bool ParseDxfWithLibraryOnly(const QString& path)
{
    dimeInput in;
    if (!in.setFile(QFile::encodeName(path).constData()))
        return false;
    dimeModel model(true);
    return model.read(&in);
}

} // namespace rz::cad
