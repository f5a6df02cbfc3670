#include "ui/PixelFont.h"

#include <cstdint>

namespace plinkton
{
const PixelFont::Glyph& PixelFont::glyph (juce::juce_wchar ch) noexcept
{
    static constexpr Glyph space { ".....", ".....", ".....", ".....", ".....", ".....", "....." };
    static constexpr Glyph bang { "..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.." };
    static constexpr Glyph hash { ".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#." };
    static constexpr Glyph percent { "##..#", "##.#.", "...#.", "..#..", ".#...", ".#.##", "#..##" };
    static constexpr Glyph quote { ".##..", ".##..", "..#..", ".....", ".....", ".....", "....." };
    static constexpr Glyph lparen { "..#..", ".#...", "#....", "#....", "#....", ".#...", "..#.." };
    static constexpr Glyph rparen { "..#..", "...#.", "....#", "....#", "....#", "...#.", "..#.." };
    static constexpr Glyph plus { ".....", "..#..", "..#..", "#####", "..#..", "..#..", "....." };
    static constexpr Glyph comma { ".....", ".....", ".....", ".....", ".##..", "..#..", ".#..." };
    static constexpr Glyph dash { ".....", ".....", ".....", "#####", ".....", ".....", "....." };
    static constexpr Glyph dot { ".....", ".....", ".....", ".....", ".....", ".##..", ".##.." };
    static constexpr Glyph slash { "....#", "....#", "...#.", "..#..", ".#...", "#....", "#...." };
    static constexpr Glyph d0 { ".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###." };
    static constexpr Glyph d1 { "..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###." };
    static constexpr Glyph d2 { ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####" };
    static constexpr Glyph d3 { "#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###." };
    static constexpr Glyph d4 { "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#." };
    static constexpr Glyph d5 { "#####", "#....", "####.", "....#", "....#", "#...#", ".###." };
    static constexpr Glyph d6 { "..###", ".#...", "#....", "####.", "#...#", "#...#", ".###." };
    static constexpr Glyph d7 { "#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..." };
    static constexpr Glyph d8 { ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###." };
    static constexpr Glyph d9 { ".###.", "#...#", "#...#", ".####", "....#", "...#.", "###.." };
    static constexpr Glyph colon { ".....", ".##..", ".##..", ".....", ".##..", ".##..", "....." };
    static constexpr Glyph less { "...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#." };
    static constexpr Glyph equals { ".....", ".....", "#####", ".....", "#####", ".....", "....." };
    static constexpr Glyph greater { ".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..." };
    static constexpr Glyph question { ".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.." };
    static constexpr Glyph A { ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" };
    static constexpr Glyph B { "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####." };
    static constexpr Glyph C { ".####", "#....", "#....", "#....", "#....", "#....", ".####" };
    static constexpr Glyph D { "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####." };
    static constexpr Glyph E { "#####", "#....", "#....", "####.", "#....", "#....", "#####" };
    static constexpr Glyph F { "#####", "#....", "#....", "####.", "#....", "#....", "#...." };
    static constexpr Glyph G { ".####", "#....", "#....", "#.###", "#...#", "#...#", ".####" };
    static constexpr Glyph H { "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" };
    static constexpr Glyph I { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####" };
    static constexpr Glyph J { "....#", "....#", "....#", "....#", "#...#", "#...#", ".###." };
    static constexpr Glyph K { "#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#" };
    static constexpr Glyph L { "#....", "#....", "#....", "#....", "#....", "#....", "#####" };
    static constexpr Glyph M { "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#" };
    static constexpr Glyph N { "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#" };
    static constexpr Glyph O { ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." };
    static constexpr Glyph P { "####.", "#...#", "#...#", "####.", "#....", "#....", "#...." };
    static constexpr Glyph Q { ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#" };
    static constexpr Glyph R { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" };
    static constexpr Glyph S { ".####", "#....", "#....", ".###.", "....#", "....#", "####." };
    static constexpr Glyph T { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.." };
    static constexpr Glyph U { "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." };
    static constexpr Glyph V { "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.." };
    static constexpr Glyph W { "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#" };
    static constexpr Glyph X { "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#" };
    static constexpr Glyph Y { "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.." };
    static constexpr Glyph Z { "#####", "....#", "...#.", "..#..", ".#...", "#....", "#####" };
    static constexpr Glyph underscore { ".....", ".....", ".....", ".....", ".....", ".....", "#####" };
    static constexpr Glyph box { "#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####" };

    // Characters 32 (space) to 95 ('_').
    static constexpr const Glyph* table[64] {
        &space, &bang, &box, &hash, &box, &percent, &box, &quote,                  //   ! " # $ % & '
        &lparen, &rparen, &box, &plus, &comma, &dash, &dot, &slash,                // ( ) * + , - . /
        &d0, &d1, &d2, &d3, &d4, &d5, &d6, &d7,                                    // 0 .. 7
        &d8, &d9, &colon, &box, &less, &equals, &greater, &question,               // 8 9 : ; < = > ?
        &box, &A, &B, &C, &D, &E, &F, &G,                                          // @ A .. G
        &H, &I, &J, &K, &L, &M, &N, &O,                                            // H .. O
        &P, &Q, &R, &S, &T, &U, &V, &W,                                            // P .. W
        &X, &Y, &Z, &box, &box, &box, &box, &underscore,                           // X Y Z [ \ ] ^ _
    };

    if (ch >= 'a' && ch <= 'z')
        ch -= 'a' - 'A';

    const auto index = static_cast<int64_t> (ch) - 32;
    return index >= 0 && index < 64 ? *table[index] : box;
}

void PixelFont::draw (juce::Graphics& g, const juce::String& text, int x, int y, int scale, juce::Colour colour)
{
    g.setColour (colour);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto& rows = glyph (p.getAndAdvance());

        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (rows[static_cast<size_t> (r)][c] == '#')
                    g.fillRect (x + c * scale, y + r * scale, scale, scale);

        x += 6 * scale;
    }
}

int PixelFont::width (const juce::String& text, int scale) noexcept
{
    const auto n = text.length();
    return n == 0 ? 0 : scale * (6 * n - 1);
}
} // namespace plinkton
