#pragma once
// What the integrated search reads and decides, without a window: one descriptor per search
// tab (its page, kind, grids, hidden file columns, wait picture and zoom source), the
// target-layer rules, the attachment rule, the zoom-list arithmetic of the layers, and the
// statements of the card, book-lot and non-corporate-register tabs. The map tabs (ck, wd, zi)
// read through the map views' own search unit (sheets/map_view_data.h).
//
// Lot numbers are bound as integers wherever the column is an integer, and where a text lot
// number is stepped it is compared as an integer (an empty sub-number counts as 0).
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace rz {

class Query;

// The pages of the window's page control, in page order.
enum class TTotalTab { Ck = 0, Card = 1, Idn = 2, Hz = 3, Bb = 4, Zi = 5, Wd = 6 };
inline constexpr int kTotalTabCount = 7;

// Which main-window zoom index a loaded document takes.
enum class TTotalZoom { Card, Ck, Idn };

struct TTotalTabInfo {
    TTotalTab tab = TTotalTab::Ck;
    QString caption;          // page caption: "지적측량결과도" ...
    QString section;          // settings section of its savedir: "ck", "card" ...
    QString resultCaption;    // result panel caption without the count
    QString countOpen;        // text before the count: "검색된 측량결과도 ("
    QString countClose;       // text after it: "건)"
    int folderCol = -1;       // hidden folder column of the loaded grid (-1: card, path+name)
    int fileCol = -1;         // hidden file column (card: path and name in one)
    bool waitPicture = false; // the wait picture before the document
    int waitProgress = 0;     // progress bar after the wait picture
    TTotalZoom zoom = TTotalZoom::Idn;
    bool mapRule = false;     // target layer: first empty of 1, 3, 4, else 1 (else: 1, 3, else 4)
};

const TTotalTabInfo& TotalTabInfo(TTotalTab tab);

// ---- layers ---------------------------------------------------------------------------------

// Map tabs (ck, zi, wd) and the attachments: the first empty of layers 1, 3, 4; 1 when none is.
int TargetLayerForMap(bool empty1, bool empty3, bool empty4);
// Page tabs (card, idn, hz, bb): the first empty of layers 1 and 3; otherwise 4.
int TargetLayerForPage(bool empty1, bool empty3);

// What an attachment of a survey-result map is, by the last three characters of its name:
// "DWG", "dwg", "DXF", "dxf" a drawing, "VCF", "vcf" a hybrid file, anything else an image.
enum class TAttachmentKind { Drawing, Hybrid, Image };
TAttachmentKind AttachmentKindOf(const QString& name);

// The layers' zoom list: "5%" ... "2000%" (item 9 is "100%").
const QStringList& LayerZoomList();
inline constexpr int kLayerItem100 = 9;

// A zoom list's text applied to a layer: nothing when only "%" and blanks are left; a value
// of 1 to 2000 becomes the new percentage; anything else keeps the current one.
struct TZoomApply {
    bool apply = false;   // false: the text was empty, nothing changes
    int percent = 100;    // the percentage the layer shows afterwards
};
TZoomApply ApplyZoomText(const QString& text, double currentScale);

// F7 / F8: the item after (delta +1) or before (-1) the one equal to the text; -1 when that
// falls outside the list (the list then selects nothing and the zoom stays).
int StepZoomItem(const QStringList& items, const QString& text, int delta);

// "전체화면": the percentage that fits the image's width into the view; nothing for an empty
// image (no width to divide by).
std::optional<int> FitWidthPercent(int viewWidth, int imageWidth);

// The result count of a grid: "검색된 측량결과도 (3건)".
QString CountCaption(const TTotalTabInfo& t, int count);

// ---- card tab -------------------------------------------------------------------------------

struct TCardFaceSearch {
    QString region;           // GetRidongCode of town and village
    QString juso1;
    QString juso2;            // "" for none
    QString building;         // beginning of juso3; "" for none
};
// The faces of one lot, as cgrid rows: 구분1, 구분2, 구분3, 면, 집합건물명, path + name.
std::vector<QStringList> SearchCardFaces(Query& q, const TCardFaceSearch& s);
// The next higher (or lower) lot of the village that has a card (matching the building text).
std::optional<std::pair<QString, QString>> CardNeighbourLot(Query& q, const TCardFaceSearch& s, bool higher);

// ---- book-kind lot tabs (idn, hz) -----------------------------------------------------------

struct TBookLotSearch {
    bool hz = false;          // replotting plans, else land-movement resolutions
    bool after = false;       // side item 1 (이동후 / 환지)
    QString zipcode;
    int san = 0;
    int juso1 = 0;
    int juso2 = 0;
};
// The pages that carry the lot on the side, one per page, by book then page: ngrid / hgrid
// rows 연도, 서류명칭 (준공일자), 이동종목 (지구명칭), 문서종류, path, name.
std::vector<QStringList> SearchBookLotPages(Query& q, const TBookLotSearch& s);
// The next higher (or lower) lot of the side's table with the same village and 산 flag.
std::optional<std::pair<int, int>> BookLotNeighbour(Query& q, const TBookLotSearch& s, bool higher);

// ---- non-corporate-register tab (bb) --------------------------------------------------------

enum class TBbMode { Year = 0, Name = 1, Number = 2 };
struct TBbVolume {
    int xcode = 0;
    QStringList cells;        // 연도, 분류번호, 서류명칭, xcode
};
// The volumes of a year, or those having an entry whose name (number) contains the text.
std::vector<TBbVolume> SearchBbVolumes(Query& q, TBbMode mode, const QString& text);
// The pages of a volume as fgrid rows: 순번, 문서종류, fpath, fname.
std::vector<QStringList> ListBbVolumePages(Query& q, int xcode);
// Page numbers of the volume whose entry matches the name (number) text, in page order.
std::vector<int> MatchBbEntryPages(Query& q, TBbMode mode, const QString& text, int xcode);

} // namespace rz
