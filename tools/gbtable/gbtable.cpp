// Writes src/i18n/GbToBig5Table.cpp: the Big5 code for each of the 8,178
// GB2312 positions 0xA1A1..0xF7FE, 0x2020 where Big5 has no counterpart.
//
//   gbtable_gen <output.cpp>          write the table and print its counts
//   gbtable_gen --check <table.cpp>   exit 1 when the file differs from what
//                                     this program would write
//
// How an entry is made:
//   1. A position GB2312 leaves empty (ICU's "gb2312" gives a private-use
//      character there) holds 0x2020.
//   2. Otherwise the character is the GBK ("windows-936") reading of the
//      position, the same reading the program uses when it encodes text.
//   3. It is mapped to traditional with OpenCC's s2t, one character at a
//      time; where a character has several traditional forms, a few fixed
//      choices below take precedence over OpenCC's first candidate.
//   4. The traditional character is encoded with ICU's "windows-950". When
//      Big5 lacks it, OpenCC's s2tw form (Taiwan variants, e.g. 為 for 爲)
//      is tried, then the converter's own fallback mappings, then the
//      untouched character.
//   5. Box-drawing pieces that Big5 lacks are drawn with the Big5 piece of
//      the same shape, heavy strokes becoming double ones (━ becomes ═).
//   6. Hiragana and katakana take the Big5 extension codes 0xC6E7..0xC7F2
//      in their order (ICU's converter has no such area).
//   7. Fixed groups of symbols that the receipts should print as blanks hold
//      0x2020 (see forcedBlankCells).

#include <opencc/opencc.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 87;
constexpr int Cells = 94;
constexpr int TableSize = Rows * Cells;
constexpr unsigned Blank = 0x2020;

int indexOf(unsigned gb)
{
    return int((gb >> 8) - 0xA1) * Cells + int((gb & 0xFF) - 0xA1);
}
unsigned gbOf(int index)
{
    return ((0xA1 + index / Cells) << 8) | (0xA1 + index % Cells);
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "gbtable_gen: %s\n", why.c_str());
    std::exit(2);
}

std::string hex(unsigned v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

std::string utf8(UChar32 cp)
{
    char out[8];
    int32_t len = 0;
    UChar in[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(in, n, cp);
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8(out, sizeof out, &len, in, n, &err);
    if (U_FAILURE(err))
        fail("cannot write U+" + hex(unsigned(cp)) + " as UTF-8");
    return std::string(out, size_t(len));
}

class Converter
{
public:
    Converter(const char* name, bool fallback)
    {
        UErrorCode err = U_ZERO_ERROR;
        m_cnv = ucnv_open(name, &err);
        if (U_FAILURE(err))
            fail(std::string("ICU has no converter ") + name);
        ucnv_setFallback(m_cnv, fallback);
        ucnv_setToUCallBack(m_cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(m_cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        if (U_FAILURE(err))
            fail(std::string("cannot set up ") + name);
    }
    ~Converter() { ucnv_close(m_cnv); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The one character a two-byte code stands for.
    std::optional<UChar32> decode(unsigned code)
    {
        const char in[2] = {char(code >> 8), char(code & 0xFF)};
        UChar out[4];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(m_cnv);
        const int32_t n = ucnv_toUChars(m_cnv, out, 4, in, 2, &err);
        if (U_FAILURE(err) || n < 1)
            return std::nullopt;
        int32_t i = 0;
        UChar32 cp = 0;
        U16_NEXT(out, i, n, cp);
        if (i != n)
            return std::nullopt;
        return cp;
    }

    // The two-byte code of a character, or -1 when the converter has none.
    int encode(UChar32 cp)
    {
        UChar in[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(in, n, cp);
        char out[8];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(m_cnv);
        const int32_t len = ucnv_fromUChars(m_cnv, out, sizeof out, in, n, &err);
        if (U_FAILURE(err) || len != 2)
            return -1;
        return (int(uint8_t(out[0])) << 8) | uint8_t(out[1]);
    }

private:
    UConverter* m_cnv = nullptr;
};

class Traditional
{
public:
    explicit Traditional(const std::string& config)
    {
        m_cc = opencc_open(("/usr/share/opencc/" + config).c_str());
        if (m_cc == reinterpret_cast<opencc_t>(-1))
            m_cc = opencc_open(config.c_str());
        if (m_cc == reinterpret_cast<opencc_t>(-1))
            fail("OpenCC " + config + ": " + opencc_error());
    }
    ~Traditional() { opencc_close(m_cc); }
    Traditional(const Traditional&) = delete;
    Traditional& operator=(const Traditional&) = delete;

    UChar32 map(UChar32 cp)
    {
        const std::string in = utf8(cp);
        char* out = opencc_convert_utf8(m_cc, in.data(), in.size());
        if (!out)
            fail(std::string("OpenCC: ") + opencc_error());
        UChar buf[8];
        int32_t n = 0;
        UErrorCode err = U_ZERO_ERROR;
        u_strFromUTF8(buf, 8, &n, out, -1, &err);
        opencc_convert_utf8_free(out);
        int32_t i = 0;
        UChar32 result = cp;
        if (U_SUCCESS(err) && n > 0)
            U16_NEXT(buf, i, n, result);
        if (U_FAILURE(err) || i != n)
            fail("OpenCC gave more than one character for U+" + hex(unsigned(cp)));
        return result;
    }

private:
    opencc_t m_cc = nullptr;
};

// Traditional forms chosen for characters with several (OpenCC names another first).
const std::map<UChar32, UChar32> traditionalChoice = {
    {U'里', U'裡'},
    {U'干', U'干'},
};

// Groups of symbols that Big5 text shows as two blanks, by GB2312 position.
struct Group
{
    unsigned from, to; // inclusive
    const char* what;
};
const Group forcedBlankCells[] = {
    {0xA1A1, 0xA1A1, "ideographic space"},
    {0xA1A8, 0xA1A8, "ditto mark"},
    {0xA1A9, 0xA1A9, "iteration mark"},
    {0xA1AD, 0xA1AD, "ellipsis"},
    {0xA1EB, 0xA1EB, "per mille"},
    {0xA1ED, 0xA1ED, "numero sign"},
    {0xA2B1, 0xA2C4, "numbers with full stop 1-20"},
    {0xA2C5, 0xA2D8, "parenthesised numbers 1-20"},
    {0xA2D9, 0xA2E2, "circled numbers 1-10"},
    {0xA2E5, 0xA2EE, "parenthesised ideographs 1-10"},
    {0xA3A2, 0xA3A2, "full-width quotation mark"},
    {0xA3DB, 0xA3DB, "full-width left square bracket"},
    {0xA3DD, 0xA3DD, "full-width right square bracket"},
    {0xA3DE, 0xA3DE, "full-width circumflex"},
    {0xA3FE, 0xA3FE, "full-width macron"},
    {0xA6B0, 0xA6B0, "capital pi"},
    {0xA6B2, 0xA6B2, "capital sigma"},
    {0xA7A1, 0xA7FE, "Cyrillic"},
    {0xA8A1, 0xA8BA, "pinyin letters"},
};

// Entries that must come out exactly so; the generator stops if they do not.
const std::pair<unsigned, unsigned> fixedRows[] = {
    {0xA1A1, 0x2020}, {0xA1A2, 0xA142}, {0xA1A3, 0xA143}, {0xA3AC, 0xA141}, {0xA3BA, 0xA147},
    {0xA3A8, 0xA15D}, {0xA3A9, 0xA15E}, {0xD6D0, 0xA4A4}, {0xB9FA, 0xB0EA}, {0xC3C5, 0xAAF9},
    {0xB7A2, 0xB56F}, {0xBAF3, 0xABE1}, {0xC0EF, 0xB8CC}, {0xCCA8, 0xBB4F}, {0xB8C9, 0xA47A},
    {0xC3E6, 0xADB1}, {0xA4A1, 0xC6E7}, {0xA5F6, 0xC7F2}, {0xA2D9, 0x2020}, {0xA7A1, 0x2020},
    {0xA9A5, 0xF9F9},
};

bool isPrivateUse(UChar32 cp)
{
    return cp >= 0xE000 && cp <= 0xF8FF;
}

// Arms of a box-drawing piece from its Unicode name: up, right, down, left,
// each 0 (none), 1 (light/single), 2 (heavy) or 3 (double). Dashed, arc and
// diagonal pieces have no shape here.
std::optional<std::array<int, 4>> boxShape(UChar32 cp)
{
    char name[128];
    UErrorCode err = U_ZERO_ERROR;
    u_charName(cp, U_UNICODE_CHAR_NAME, name, sizeof name, &err);
    if (U_FAILURE(err) || std::strncmp(name, "BOX DRAWINGS ", 13) != 0)
        return std::nullopt;
    std::istringstream words(name + 13);
    std::array<int, 4> arms{};
    std::vector<int> pending;
    int leading = 0;
    for (std::string w; words >> w;) {
        if (w == "UP")
            pending.push_back(0);
        else if (w == "RIGHT")
            pending.push_back(1);
        else if (w == "DOWN")
            pending.push_back(2);
        else if (w == "LEFT")
            pending.push_back(3);
        else if (w == "VERTICAL")
            pending.insert(pending.end(), {0, 2});
        else if (w == "HORIZONTAL")
            pending.insert(pending.end(), {1, 3});
        else if (w == "LIGHT" || w == "SINGLE" || w == "HEAVY" || w == "DOUBLE") {
            const int weight = (w == "LIGHT" || w == "SINGLE") ? 1 : w == "HEAVY" ? 2 : 3;
            if (pending.empty()) {
                leading = weight;
            } else {
                for (int a : pending)
                    arms[size_t(a)] = weight;
                pending.clear();
            }
        } else if (w != "AND") {
            return std::nullopt; // DASH, ARC, DIAGONAL, HALF ...
        }
    }
    if (!pending.empty()) {
        if (!leading)
            return std::nullopt;
        for (int a : pending)
            arms[size_t(a)] = leading;
    }
    return arms;
}

struct Counts
{
    int unassigned = 0;
    std::map<unsigned, int> perRow; // assigned positions holding 0x2020, by lead byte
};

std::vector<unsigned> buildTable(Counts& counts)
{
    Converter gb2312("gb2312", false), gbk("windows-936", false);
    Converter big5("windows-950", false), big5Fallback("windows-950", true);
    Traditional s2t("s2t.json"), s2tw("s2tw.json");

    // Big5 box pieces by shape, heavy strokes drawn double.
    std::map<std::array<int, 4>, unsigned> big5Box;
    for (UChar32 cp = 0x2500; cp <= 0x257F; ++cp) {
        const auto shape = boxShape(cp);
        const int code = big5.encode(cp);
        if (shape && code >= 0)
            big5Box.emplace(*shape, unsigned(code));
    }
    auto boxCode = [&](UChar32 cp) -> int {
        auto shape = boxShape(cp);
        if (!shape)
            return -1;
        for (int& a : *shape)
            if (a == 2)
                a = 3;
        const auto it = big5Box.find(*shape);
        return it == big5Box.end() ? -1 : int(it->second);
    };

    std::vector<unsigned> table(TableSize, Blank);
    unsigned nextKana = 0xC6E7;
    for (int i = 0; i < TableSize; ++i) {
        const unsigned gb = gbOf(i);
        const auto assigned = gb2312.decode(gb);
        if (!assigned || isPrivateUse(*assigned)) {
            ++counts.unassigned;
            continue;
        }
        const auto ch = gbk.decode(gb);
        if (!ch)
            fail("GBK cannot read " + hex(gb));

        int code = -1;
        const unsigned lead = gb >> 8;
        if (lead == 0xA4 || lead == 0xA5) {
            code = int(nextKana);
            nextKana = (nextKana & 0xFF) == 0x7E   ? (nextKana & 0xFF00) | 0xA1
                       : (nextKana & 0xFF) == 0xFE ? ((nextKana & 0xFF00) + 0x100) | 0x40
                                                   : nextKana + 1;
        } else {
            const auto choice = traditionalChoice.find(*ch);
            const UChar32 trad = choice != traditionalChoice.end() ? choice->second : s2t.map(*ch);
            code = big5.encode(trad);
            if (code < 0) // OpenCC's own form (e.g. 爲) where Big5 has the Taiwan one (為)
                code = big5.encode(s2tw.map(*ch));
            if (code < 0)
                code = big5Fallback.encode(trad);
            if (code < 0 && trad != *ch)
                code = big5.encode(*ch);
            if (code < 0)
                code = boxCode(*ch);
        }
        for (const Group& g : forcedBlankCells)
            if (gb >= g.from && gb <= g.to)
                code = -1;
        table[size_t(i)] = code < 0 ? Blank : unsigned(code);
        if (code < 0)
            ++counts.perRow[lead];
    }
    if (nextKana != 0xC7F3)
        fail("kana did not end at 0xC7F2 but before " + hex(nextKana));
    for (const auto& [gb, entry] : fixedRows)
        if (table[size_t(indexOf(gb))] != entry)
            fail("entry " + hex(gb) + " is " + hex(table[size_t(indexOf(gb))]) + ", not " + hex(entry));
    return table;
}

std::string render(const std::vector<unsigned>& table)
{
    std::ostringstream out;
    out << "// Generated by tools/gbtable (target gbtable_gen); do not edit by hand.\n"
           "// Big5 code of each GB2312 position 0xA1A1..0xF7FE, 94 per lead byte;\n"
           "// 0x2020 (two blanks) where Big5 has no counterpart.\n\n"
           "#include \"i18n/Lang.h\"\n\n"
           "namespace kova {\n\n"
           "const quint16 GbToBig5Table[GbToBig5TableSize] = {\n";
    for (int row = 0; row < Rows; ++row) {
        out << "    // 0x" << std::hex << std::uppercase << (0xA1 + row) << "A1\n" << std::dec;
        for (int c = 0; c < Cells; c += 16) {
            out << "   ";
            for (int k = c; k < c + 16 && k < Cells; ++k)
                out << ' ' << hex(table[size_t(row * Cells + k)]) << ',';
            out << '\n';
        }
    }
    out << "};\n\n} // namespace kova\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: gbtable_gen <output.cpp> | --check <table.cpp>\n");
        return 2;
    }
    Counts counts;
    const std::string text = render(buildTable(counts));

    if (check) {
        std::ifstream in(argv[2], std::ios::binary);
        std::ostringstream have;
        have << in.rdbuf();
        if (!in || have.str() != text) {
            std::fprintf(stderr, "gbtable_gen: %s is not what the generator writes\n", argv[2]);
            return 1;
        }
        return 0;
    }

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        fail(std::string("cannot write ") + argv[1]);

    int assigned = 0, ideographs = 0;
    std::printf("0x2020 entries by lead byte (assigned positions):\n");
    for (const auto& [lead, n] : counts.perRow) {
        assigned += n;
        if (lead >= 0xB0)
            ideographs += n;
        else
            std::printf("  0x%02X: %d\n", lead, n);
    }
    std::printf("  0xB0-0xF7 (ideographs): %d\n", ideographs);
    std::printf("unassigned positions: %d\nassigned positions: %d\ntotal 0x2020: %d of %d\n",
                counts.unassigned, assigned, counts.unassigned + assigned, TableSize);
    return 0;
}
