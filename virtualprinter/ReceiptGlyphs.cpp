#include "virtualprinter/ReceiptGlyphs.h"

#include "virtualprinter/ReceiptFont.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>
#include <deque>
#include <string_view>

namespace ReceiptGlyphs {

namespace {

// The grid with one row more above it, where the accents of capital letters go: row 0 here is that
// row, rows 1 to 9 are ReceiptFont's rows 0 to 8.
using Grid = std::array<unsigned char, ReceiptFont::GridRows + 1>;

// Rows of 5 dots from the top, '#' black, separated by blanks; `first` is the grid row of the first.
void put(Grid& grid, std::string_view text, int first)
{
    int row = first;
    int column = 0;
    for (char c : text) {
        if (c == ' ') {
            ++row;
            column = 0;
            continue;
        }
        if (c == '#' && row >= 0 && row < int(grid.size()) && column < ReceiptFont::GridColumns)
            grid[size_t(row)] |= (unsigned char)(1u << (ReceiptFont::GridColumns - 1 - column));
        ++column;
    }
}

struct Sign
{
    char32_t ch;
    std::string_view rows; // grid rows 0 to 8, as ReceiptFont writes them
};

// Signs of our own beyond ASCII that receipts use: money, quotes and dashes, a few letters of
// Latin alphabets that are no accented ASCII letter, and the Greek and mathematical signs of the
// DOS code pages.
constexpr Sign Signs[] = {
    {0x00A0, ""},                                                      // no-break space
    {0x00A1, "..#.. ..... ..#.. ..#.. ..#.. ..#.. ..#.."},             // inverted exclamation mark
    {0x00A2, "..#.. .###. #.#.. #.#.. #.#.. .###. ..#.."},             // cent
    {0x00A3, "..##. .#..# .#... ###.. .#... .#..# #.##."},             // pound
    {0x00A4, "..... #...# .###. .#.#. .###. #...#"},                   // currency sign
    {0x00A5, "#...# .#.#. ..#.. ##### ..#.. ##### ..#.."},             // yen
    {0x00A6, "..#.. ..#.. ..#.. ..... ..#.. ..#.. ..#.."},             // broken bar
    {0x00A7, ".###. #.... .##.. #..#. .##.. ...#. ###.."},             // section
    {0x00A8, ".#.#."},                                                 // diaeresis
    {0x00AA, ".##.. ...#. .###. .###. ..... .####"},                   // feminine ordinal
    {0x00AB, "..... ..#.# .#.#. #.#.. .#.#. ..#.#"},                   // left guillemet
    {0x00AC, "..... ..... ##### ....# ....#"},                         // not
    {0x00AD, "..... ..... ..... .###."},                               // soft hyphen
    {0x00AF, "#####"},                                                 // macron
    {0x00B0, ".##.. #..#. #..#. .##.."},                               // degree
    {0x00B1, "..#.. ..#.. ##### ..#.. ..#.. ..... #####"},             // plus-minus
    {0x00B2, ".##.. ...#. ..#.. .###."},                               // superscript two
    {0x00B3, "###.. ..#.. .##.. ###.."},                               // superscript three
    {0x00B4, "...#. ..#.."},                                           // acute accent
    {0x00B5, "..... ..... #...# #...# #...# ##..# #.##. #.... #...."}, // micro
    {0x00B6, ".#### ##.#. ##.#. .##.. ..#.. ..#.. ..#.."},             // pilcrow
    {0x00B7, "..... ..... ..... .##.. .##.."},                         // middle dot
    {0x00B8, "..... ..... ..... ..... ..... ..... ..... ..#.. .##.."}, // cedilla
    {0x00B9, ".#... ##... .#... ###.."},                               // superscript one
    {0x00BA, ".##.. #..#. #..#. .##.. ..... ####."},                   // masculine ordinal
    {0x00BB, "..... #.#.. .#.#. ..#.# .#.#. #.#.."},                   // right guillemet
    {0x00BF, "..#.. ..... ..#.. .#... #.... #...# .###."},             // inverted question mark
    {0x00C6, ".#### #.#.. #.#.. ##### #.#.. #.#.. #.###"},             // AE
    {0x00D0, "###.. #..#. #...# ###.# #...# #..#. ###.."},             // Eth
    {0x00D7, "..... #...# .#.#. ..#.. .#.#. #...#"},                   // multiplication
    {0x00D8, ".#### #..## #.#.# #.#.# #.#.# ##..# ####."},             // O with stroke
    {0x00DE, "#.... ####. #...# #...# ####. #.... #...."},             // Thorn
    {0x00DF, ".##.. #..#. #..#. #.#.. #..#. #..#. #.##."},             // sharp s
    {0x00E6, "..... ..... ##.#. ..#.# ##### #.#.. ##.##"},             // ae
    {0x00F0, ".#.#. ..#.. .#.#. ....# .#### #...# .###."},             // eth
    {0x00F7, "..... ..#.. ..... ##### ..... ..#.."},                   // division
    {0x00F8, "..... ....# .###. #..## #.#.# ##..# .###. #...."},       // o with stroke
    {0x00FE, "..... #.... ####. #...# #...# ####. #.... #...."},       // thorn
    {0x0110, "###.. #..#. #...# ###.# #...# #..#. ###.."},             // D with stroke
    {0x0111, "....# ..### ....# .#### #...# #...# .####"},             // d with stroke
    {0x0131, "..... ..... .##.. ..#.. ..#.. ..#.. .###."},             // dotless i
    {0x0152, ".#### #.#.. #.#.. #.### #.#.. #.#.. .####"},             // OE
    {0x0153, "..... ..... .#.#. #.#.# #.### #.#.. .#.##"},             // oe
    {0x0192, "...## ..#.. ..#.. .###. ..#.. ..#.. ..#.. ..#.. ##..."}, // florin
    {0x0393, "##### #.... #.... #.... #.... #.... #...."},             // Gamma
    {0x0398, ".###. #...# #...# ##### #...# #...# .###."},             // Theta
    {0x03A3, "##### #.... .#... ..#.. .#... #.... #####"},             // Sigma
    {0x03A6, "..#.. .###. #.#.# #.#.# #.#.# .###. ..#.."},             // Phi
    {0x03A9, ".###. #...# #...# #...# .#.#. .#.#. ##.##"},             // Omega
    {0x03B1, "..... ..... .##.# #..#. #..#. #..#. .##.#"},             // alpha
    {0x03B4, ".##.. #.... .#... .##.. #..#. #..#. .##.."},             // delta
    {0x03B5, "..... ..... .###. #.... .##.. #.... .###."},             // epsilon
    {0x03C0, "..... ..... ##### .#.#. .#.#. .#.#. .#..#"},             // pi
    {0x03C3, "..... ..... .#### #..#. #..#. #..#. .##.."},             // sigma
    {0x03C4, "..... ..... ##### ..#.. ..#.. ..#.# ...#."},             // tau
    {0x03C6, "..... ..#.. .###. #.#.# #.#.# .###. ..#.. ..#.."},       // phi
    {0x2013, "..... ..... ..... .###."},                               // en dash
    {0x2014, "..... ..... ..... #####"},                               // em dash
    {0x2018, "..#.. .#... .#..."},                                     // left single quote
    {0x2019, "..#.. ..#.. .#..."},                                     // right single quote
    {0x201A, "..... ..... ..... ..... ..... ..#.. ..#.. .#..."},       // low single quote
    {0x201C, ".#.#. #.#.. #.#.."},                                     // left double quote
    {0x201D, ".#.#. .#.#. #.#.."},                                     // right double quote
    {0x201E, "..... ..... ..... ..... ..... .#.#. .#.#. #.#.."},       // low double quote
    {0x2020, "..#.. ..#.. ##### ..#.. ..#.. ..#.. ..#.."},             // dagger
    {0x2021, "..#.. ##### ..#.. ..#.. ..#.. ##### ..#.."},             // double dagger
    {0x2022, "..... ..... .###. .###. .###."},                         // bullet
    {0x2026, "..... ..... ..... ..... ..... ..... #.#.#"},             // ellipsis
    {0x2039, "..... ...#. ..#.. .#... ..#.. ...#."},                   // single left angle quote
    {0x203A, "..... .#... ..#.. ...#. ..#.. .#..."},                   // single right angle quote
    {0x207F, "##... #.#.. #.#.."},                                     // superscript n
    {0x20A7, "##... #.#.. ##.#. #.### #..#. #..#. #...#"},             // peseta
    {0x20A9, "#...# #...# ##### #.#.# ##### .#.#. .#.#."},             // won
    {0x20AB, "....# ..### .#### #...# .#### ..... #####"},             // dong
    {0x20AC, ".###. #.... ####. #.... ####. #.... .###."},             // euro
    {0x2122, "###.# .#.## .#.#."},                                     // trade mark
    {0x2219, "..... ..... ..... .##.. .##.."},                         // bullet operator
    {0x221A, "....# ...#. ...#. #.#.. #.#.. .#... .#..."},             // square root
    {0x221E, "..... ..... .#.#. #.#.# #.#.# .#.#."},                   // infinity
    {0x2229, "..... .###. #...# #...# #...# #...# #...#"},             // intersection
    {0x2248, "..... .#... #.#.# ...#. .#... #.#.# ...#."},             // almost equal
    {0x2261, "..... ##### ..... ##### ..... #####"},                   // identical
    {0x2264, "...#. ..#.. .#... ..#.. ...#. ..... #####"},             // less or equal
    {0x2265, ".#... ..#.. ...#. ..#.. .#... ..... #####"},             // greater or equal
    {0x2302, "..... ..#.. .#.#. #...# #...# #...# #####"},             // house
    {0x2310, "..... ..... ##### #.... #...."},                         // reversed not
    {0x2320, "...#. ..#.# ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."}, // top half integral
    {0x2321, "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. #.#.. .#..."}, // bottom half integral
    {0x263A, ".###. #...# ##.## #...# #.#.# #...# .###."},             // smiling face
    {0x2665, "..... .#.#. ##### ##### .###. ..#.."},                   // heart
    {0x2666, "..... ..#.. .###. ##### .###. ..#.."},                   // diamond
    {0x2663, "..#.. .###. ..#.. ##### ##### ..#.. .###."},             // club
    {0x2660, "..#.. .###. ##### ##### ..#.. .###."},                   // spade
};

// Accents over lower-case letters take grid rows 0 and 1, which these letters leave white; over
// capitals the one row above the grid.
struct Accent
{
    char32_t mark;
    std::string_view lower;
    std::string_view upper;
};

constexpr Accent Accents[] = {
    {0x0300, ".#... ..#..", "##..."}, // grave
    {0x0301, "...#. ..#..", "...##"}, // acute
    {0x0302, "..#.. .#.#.", ".###."}, // circumflex
    {0x0303, ".#..# #.##.", "##.##"}, // tilde
    {0x0308, ".#.#. .....", ".#.#."}, // diaeresis
    {0x030A, "..#.. .#.#.", "..#.."}, // ring
    {0x030C, ".#.#. ..#..", "#.#.#"}, // caron
    {0x0306, ".#.#. ..#..", "#...#"}, // breve
    {0x0307, "..#.. .....", "..#.."}, // dot above
    {0x030B, ".#.#. #.#..", "##.##"}, // double acute
};

// The arms of a box drawing character: left, right, up, down; 1 a single line, 2 a double one.
struct Box
{
    char32_t ch;
    unsigned char left, right, up, down;
};

constexpr Box Boxes[] = {
    {0x2500, 1, 1, 0, 0}, {0x2502, 0, 0, 1, 1}, {0x250C, 0, 1, 0, 1}, {0x2510, 1, 0, 0, 1}, {0x2514, 0, 1, 1, 0},
    {0x2518, 1, 0, 1, 0}, {0x251C, 0, 1, 1, 1}, {0x2524, 1, 0, 1, 1}, {0x252C, 1, 1, 0, 1}, {0x2534, 1, 1, 1, 0},
    {0x253C, 1, 1, 1, 1}, {0x2550, 2, 2, 0, 0}, {0x2551, 0, 0, 2, 2}, {0x2552, 0, 2, 0, 1}, {0x2553, 0, 1, 0, 2},
    {0x2554, 0, 2, 0, 2}, {0x2555, 2, 0, 0, 1}, {0x2556, 1, 0, 0, 2}, {0x2557, 2, 0, 0, 2}, {0x2558, 0, 2, 1, 0},
    {0x2559, 0, 1, 2, 0}, {0x255A, 0, 2, 2, 0}, {0x255B, 2, 0, 1, 0}, {0x255C, 1, 0, 2, 0}, {0x255D, 2, 0, 2, 0},
    {0x255E, 0, 2, 1, 1}, {0x255F, 0, 1, 2, 2}, {0x2560, 0, 2, 2, 2}, {0x2561, 2, 0, 1, 1}, {0x2562, 1, 0, 2, 2},
    {0x2563, 2, 0, 2, 2}, {0x2564, 2, 2, 0, 1}, {0x2565, 1, 1, 0, 2}, {0x2566, 2, 2, 0, 2}, {0x2567, 2, 2, 1, 0},
    {0x2568, 1, 1, 2, 0}, {0x2569, 2, 2, 2, 0}, {0x256A, 2, 2, 1, 1}, {0x256B, 1, 1, 2, 2}, {0x256C, 2, 2, 2, 2},
};

const Sign* findSign(char32_t ch)
{
    for (const Sign& s : Signs) {
        if (s.ch == ch)
            return &s;
    }
    return nullptr;
}

const Box* findBox(char32_t ch)
{
    for (const Box& b : Boxes) {
        if (b.ch == ch)
            return &b;
    }
    return nullptr;
}

bool isBlock(char32_t ch)
{
    return ch == 0x2580 || ch == 0x2584 || ch == 0x2588 || ch == 0x258C || ch == 0x2590 ||
           (ch >= 0x2591 && ch <= 0x2593) || ch == 0x25A0;
}

// A Latin letter with one accent: the ASCII base letter and its accent.
bool accented(char32_t ch, char& base, const Accent*& accent)
{
    if (ch < 0xC0 || ch > 0x17F)
        return false;
    const QString parts = QChar::decomposition(uint(ch));
    if (parts.size() != 2 || parts[0].unicode() > 0x7E || !parts[0].isLetter())
        return false;
    for (const Accent& a : Accents) {
        if (a.mark == parts[1].unicode()) {
            base = char(parts[0].unicode());
            accent = &a;
            return true;
        }
    }
    if (parts[1].unicode() == 0x0327) { // cedilla
        base = char(parts[0].unicode());
        accent = nullptr;
        return true;
    }
    return false;
}

bool gridOf(char32_t ch, Grid& grid)
{
    grid = {};
    if (ch <= 0x7E && ReceiptFont::printable((unsigned char)ch)) {
        const auto rows = ReceiptFont::glyph((unsigned char)ch);
        for (int r = 0; r < ReceiptFont::GridRows; ++r)
            grid[size_t(r + 1)] = rows[size_t(r)];
        return true;
    }
    if (const Sign* sign = findSign(ch)) {
        put(grid, sign->rows, 1);
        return true;
    }
    char base = 0;
    const Accent* accent = nullptr;
    if (!accented(ch, base, accent))
        return false;
    gridOf(char32_t(base), grid);
    const bool lower = base >= 'a' && base <= 'z';
    if (base == 'i' || base == 'j') {
        grid[1] = grid[2] = 0; // their dot gives way to the accent
    }
    if (accent == nullptr) {
        put(grid, "..#.. .##..", 8); // the cedilla under the letter
    } else if (lower) {
        put(grid, accent->lower, 1);
    } else {
        put(grid, accent->upper, 0);
    }
    return true;
}

// Wide cells take the grid's columns doubled, tall cells its rows doubled (see the header).
bool wide(const DotImage& cell)
{
    return cell.width() >= 12;
}
bool tall(const DotImage& cell)
{
    return cell.height() >= 24;
}

void drawGrid(const Grid& grid, DotImage& cell)
{
    // Where each grid column and row lands in the cell, and how many dots it takes.
    static constexpr int ColumnsWide[] = {1, 3, 5, 7, 9};
    static constexpr int ColumnsNarrow[] = {1, 2, 4, 5, 7};
    static constexpr int WidthsNarrow[] = {1, 2, 1, 2, 1};
    static constexpr int RowsLow[] = {0, 1, 3, 5, 6, 8, 10, 11, 13, 15};
    static constexpr int HeightsLow[] = {1, 2, 2, 1, 2, 2, 1, 2, 2, 1};
    const bool w = wide(cell);
    const bool t = tall(cell);
    for (int r = 0; r < int(grid.size()); ++r) {
        for (int c = 0; c < ReceiptFont::GridColumns; ++c) {
            if (!((grid[size_t(r)] >> (ReceiptFont::GridColumns - 1 - c)) & 1))
                continue;
            cell.fill(w ? ColumnsWide[c] : ColumnsNarrow[c], t ? r * 2 : RowsLow[r], w ? 2 : WidthsNarrow[c],
                      t ? 2 : HeightsLow[r]);
        }
    }
}

void drawBox(const Box& box, DotImage& cell)
{
    const int w = cell.width();
    const int h = cell.height();
    const int t = wide(cell) ? 2 : 1; // a line's thickness
    const int cx = w / 2 - t / 2;
    const int cy = h / 2 - t / 2;
    const int gap = wide(cell) ? 3 : 2; // from the middle to each line of a double one
    auto horizontal = [&](int from, int to, int weight) {
        if (weight == 1)
            cell.fill(from, cy, to - from, t);
        else if (weight == 2) {
            cell.fill(from, cy - gap, to - from, t);
            cell.fill(from, cy + gap, to - from, t);
        }
    };
    auto vertical = [&](int from, int to, int weight) {
        if (weight == 1)
            cell.fill(cx, from, t, to - from);
        else if (weight == 2) {
            cell.fill(cx - gap, from, t, to - from);
            cell.fill(cx + gap, from, t, to - from);
        }
    };
    const int reachX = cx + t + (box.up == 2 || box.down == 2 ? gap : 0);
    const int reachY = cy + t + (box.left == 2 || box.right == 2 ? gap : 0);
    horizontal(0, reachX, box.left);
    horizontal(cx - (box.up == 2 || box.down == 2 ? gap : 0), w, box.right);
    vertical(0, reachY, box.up);
    vertical(cy - (box.left == 2 || box.right == 2 ? gap : 0), h, box.down);
}

void drawBlock(char32_t ch, DotImage& cell)
{
    const int w = cell.width();
    const int h = cell.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool black = false;
            switch (ch) {
            case 0x2580:
                black = y < h / 2;
                break;
            case 0x2584:
                black = y >= h / 2;
                break;
            case 0x2588:
                black = true;
                break;
            case 0x258C:
                black = x < w / 2;
                break;
            case 0x2590:
                black = x >= w / 2;
                break;
            case 0x2591:
                black = x % 2 == 0 && y % 2 == 0;
                break;
            case 0x2592:
                black = (x + y) % 2 == 0;
                break;
            case 0x2593:
                black = !(x % 2 == 0 && y % 2 == 0);
                break;
            case 0x25A0:
                black = x >= w / 4 && x < w - w / 4 && y >= h / 3 && y < h - h / 3;
                break;
            default:
                break;
            }
            if (black)
                cell.set(x, y);
        }
    }
}

} // namespace

const DotImage& cell(char32_t ch, CellSize size, bool* found)
{
    // Printable ASCII of each cell size in use, drawn once per thread; a deque keeps the cells
    // where they are while sizes are added.
    struct Cache
    {
        CellSize size;
        std::array<DotImage, 0x80> cells;
    };
    thread_local std::deque<Cache> caches;
    if (ch >= 0x20 && ch < 0x7F) {
        if (found)
            *found = true;
        auto at = std::find_if(caches.begin(), caches.end(), [size](const Cache& c) { return c.size == size; });
        if (at == caches.end()) {
            Cache& fresh = caches.emplace_back();
            fresh.size = size;
            for (char32_t c = 0x20; c < 0x7F; ++c)
                draw(c, size, fresh.cells[c]);
            at = caches.end() - 1;
        }
        return at->cells[ch];
    }
    thread_local DotImage other;
    const bool drawn = draw(ch, size, other);
    if (found)
        *found = drawn;
    return other;
}

const DotImage& cell(char32_t ch, Font font, bool* found)
{
    return cell(ch, standardCell(font), found);
}

bool has(char32_t ch)
{
    if (ch >= 0x20 && ch < 0x7F)
        return true;
    Grid grid;
    return gridOf(ch, grid) || findBox(ch) != nullptr || isBlock(ch);
}

bool draw(char32_t ch, Font font, DotImage& cell)
{
    return draw(ch, standardCell(font), cell);
}

bool draw(char32_t ch, CellSize size, DotImage& cell)
{
    cell = DotImage(std::max(size.width, MinCellWidth), std::max(size.height, MinCellHeight));
    Grid grid;
    if (gridOf(ch, grid)) {
        drawGrid(grid, cell);
        return true;
    }
    if (const Box* box = findBox(ch)) {
        drawBox(*box, cell);
        return true;
    }
    if (isBlock(ch)) {
        drawBlock(ch, cell);
        return true;
    }
    // No glyph: a hollow box, so the reader sees that something stood here.
    const int left = 2;
    const int top = tall(cell) ? 4 : 3;
    const int w = cell.width() - 2 * left;
    const int h = tall(cell) ? 14 : 10;
    cell.fill(left, top, w, 1);
    cell.fill(left, top + h - 1, w, 1);
    cell.fill(left, top, 1, h);
    cell.fill(left + w - 1, top, 1, h);
    return false;
}

} // namespace ReceiptGlyphs
