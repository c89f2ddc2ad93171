// The host overlay: view-to-drawable mapping and scaled lengths, the renderer back end drawn on
// a software surface, and the ImGui back end read from its draw list without a window.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "host/window/imgui_overlay.h"
#include "host/window/sdl_overlay.h"

namespace {

using kelvarune::ImGuiOverlay;
using kelvarune::OverlayColor;
using kelvarune::OverlayGeometry;
using kelvarune::OverlayPoint;
using kelvarune::OverlaySpace;
using kelvarune::SdlOverlay;

// Draws the same overlay calls through two back ends and checks what reaches the target.
// SdlOverlay paints on a software surface whose red pixels are counted or sampled, and
// ImGuiOverlay appends to a draw list whose vertices are measured. Both take an OverlayGeometry
// from geometry(), which fixes how view units become drawable pixels. The fixtures hold the
// target: SoftwareTarget starts from a black surface, and ImGuiFrame keeps a frame open and
// remembers where the list ended, so a test that draws twice has to clear the surface or move that
// mark in between.
constexpr OverlayColor kRed{255, 0, 0, 255};

OverlayGeometry geometry(int x, int y, int w, int h, int vw = 240, int vh = 160) {
    OverlayGeometry g;
    g.drawable_w = 800;
    g.drawable_h = 600;
    g.rect = {x, y, w, h, 0};
    g.view_w = vw;
    g.view_h = vh;
    g.px_per_mm = 4.0f;
    // Four different values, so a mix-up between the sides would show in a query.
    g.insets = {1, 2, 3, 4};
    return g;
}

struct MapCase {
    const char* name;
    OverlayGeometry geo;
    float x, y;
    OverlaySpace space;
    float out_x, out_y;
};

// In view space each axis scales by rectangle size over view size and then adds the rectangle's
// origin: x = 0 + 120 x 800 / 240 = 400 and y = 33 + 80 x 533 / 160 = 299.5. An empty view or
// rectangle gives 0, 0 and not the rectangle's origin, as zero_rect at 10, 10 shows.
const MapCase kMapCases[] = {
    {"view_centre", geometry(0, 33, 800, 533), 120, 80, OverlaySpace::view, 400.0f, 299.5f},
    {"view_origin", geometry(180, 0, 1080, 720), 0, 0, OverlaySpace::view, 180.0f, 0.0f},
    {"view_far_corner", geometry(180, 0, 1080, 720), 240, 160, OverlaySpace::view, 1260.0f, 720.0f},
    {"drawable_copied", geometry(0, 33, 800, 533), 12.5f, 7.25f, OverlaySpace::drawable, 12.5f, 7.25f},
    {"zero_view_width", geometry(0, 33, 800, 533, 0, 160), 120, 80, OverlaySpace::view, 0.0f, 0.0f},
    {"zero_rect", geometry(10, 10, 0, 0), 120, 80, OverlaySpace::view, 0.0f, 0.0f},
    {"unknown_space_is_view", geometry(0, 33, 800, 533), 120, 80, static_cast<OverlaySpace>(7), 400.0f, 299.5f},
};

class OverlayMapping : public testing::TestWithParam<MapCase> {};

TEST_P(OverlayMapping, PointsLandOnTheGameRectangle) {
    const MapCase& c = GetParam();
    // Mapping is plain arithmetic on the geometry, so no renderer is needed.
    SdlOverlay overlay(c.geo, 1234, nullptr);
    // No case expects -1, so an output left unwritten would fail.
    float x = -1.0f;
    float y = -1.0f;
    overlay.to_drawable(c.x, c.y, c.space, &x, &y);
    EXPECT_FLOAT_EQ(x, c.out_x);
    EXPECT_FLOAT_EQ(y, c.out_y);
    overlay.to_drawable(c.x, c.y, c.space, nullptr, &y);  // either output may be left out
    EXPECT_FLOAT_EQ(y, c.out_y);
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OverlayMapping, testing::ValuesIn(kMapCases),
                         [](const testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

TEST(OverlayQueries, AnswerFromTheLayout) {
    SdlOverlay overlay(geometry(0, 33, 800, 533), 1234, nullptr);
    EXPECT_EQ(overlay.drawable_width(), 800);
    EXPECT_EQ(overlay.drawable_height(), 600);
    EXPECT_EQ(overlay.game_rect().y, 33);
    EXPECT_EQ(overlay.game_rect().h, 533);
    EXPECT_EQ(overlay.view_width(), 240);
    EXPECT_EQ(overlay.view_height(), 160);
    EXPECT_FLOAT_EQ(overlay.drawable_px_per_mm(), 4.0f);
    EXPECT_EQ(overlay.safe_insets().bottom, 4);
    EXPECT_EQ(overlay.host_ms(), 1234u);
    // This back end has no text: widths are zero in any case, and text() draws nothing.
    EXPECT_FALSE(overlay.text_supported());
    EXPECT_EQ(overlay.text_width("abc", 12.0f, OverlaySpace::drawable), 0.0f);
}

TEST(OverlaySegments, CirclesAndArcs) {
    struct Case {
        float radius, start, end;
        int circle, arc;
    };
    // The circle counts fit 0.8 x radius held between 12 and 64: 50 gives 40, and 200 would give
    // 160 but stops at 64. The arc counts fit radius x the part of the turn covered, held between
    // 8 and 96: 40 over a quarter gives 10. Radius 0 still gets the minimum.
    const Case cases[] = {
        {5, 0, 1, 12, 8}, {50, 0, 1, 40, 50}, {200, 0, 1, 64, 96}, {40, 0, 0.25f, 32, 10}, {0, 0, 1, 12, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelvarune::circle_segments(c.radius), c.circle) << c.radius;
        EXPECT_EQ(kelvarune::arc_segments(c.radius, c.start, c.end), c.arc) << c.radius;
    }
}

// A renderer over a plain surface: no video driver is needed.
class SoftwareTarget : public testing::Test {
protected:
    void SetUp() override {
        // This format stores the bytes in memory as R, G, B, A on either byte order, which red_at
        // relies on when it takes the first byte as red.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    void TearDown() override {
        // The renderer draws into the surface, so it has to go first. The null checks matter
        // because TearDown also runs after a failed assertion in SetUp.
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    uint32_t red_at(int x, int y) {
        // SDL may queue drawing commands, so the pixels are current only after a flush. Rows are
        // found by pitch, which can be larger than width x 4. The coordinates are not checked and
        // must lie on the 200 x 100 surface.
        SDL_RenderFlush(renderer_);
        const uint8_t* p = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
        return p[0];
    }
    int red_pixels() {
        SDL_RenderFlush(renderer_);
        int n = 0;
        for (int y = 0; y < surface_->h; ++y) {
            for (int x = 0; x < surface_->w; ++x) n += red_at(x, y) > 128;
        }
        return n;
    }
    OverlayGeometry drawable_only() { return geometry(0, 0, 200, 100, 200, 100); }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(SoftwareTarget, LineIsAQuadOfItsThickness) {
    SdlOverlay overlay(drawable_only(), 0, renderer_);
    overlay.line(20, 50, 180, 50, 6, kRed, OverlaySpace::drawable);
    EXPECT_GT(red_at(100, 49), 128u);
    EXPECT_GT(red_at(100, 52), 128u);
    EXPECT_EQ(red_at(100, 40), 0u);
    EXPECT_EQ(red_at(10, 50), 0u) << "ends are square and not extended";
    const int n = red_pixels();
    // The ideal area is 960 pixels; the margin of 320 leaves room for how the rasteriser treats
    // the edges.
    EXPECT_NEAR(n, 160 * 6, 160 * 2);
}

TEST_F(SoftwareTarget, DegenerateShapesDrawNothing) {
    SdlOverlay overlay(drawable_only(), 0, renderer_);
    // Both ends coincide, so the line has no direction from which to build a quad.
    overlay.line(50, 50, 50, 50, 8, kRed, OverlaySpace::drawable);
    const OverlayPoint one[] = {{10, 10}};
    overlay.polyline(one, 1, 4, kRed, OverlaySpace::drawable);
    overlay.text(10, 10, 20, kRed, "text", kelvarune::OverlayAlign::left, OverlaySpace::drawable);
    EXPECT_EQ(red_pixels(), 0);
}

TEST_F(SoftwareTarget, FilledShapesCoverTheirArea) {
    SdlOverlay overlay(drawable_only(), 0, renderer_);
    overlay.fill_rect(10, 10, 20, 30, 5, kRed, OverlaySpace::drawable);
    // The count is exact although a corner radius of 5 was given: this back end draws square
    // corners.
    EXPECT_EQ(red_pixels(), 20 * 30);
    // Clears the rectangle away so that the next count holds the circle alone. SDL clears with the
    // current draw colour, so black is set again first.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    overlay.fill_circle(100, 50, 30, kRed, OverlaySpace::drawable);
    EXPECT_NEAR(red_pixels(), 3.14159 * 30 * 30, 150);
    EXPECT_GT(red_at(100, 50), 128u);
    EXPECT_EQ(red_at(100, 85), 0u);
}

TEST_F(SoftwareTarget, ArcRunsClockwiseFromTwelve) {
    SdlOverlay overlay(drawable_only(), 0, renderer_);
    // Angles are fractions of a full turn. With radius 40 around (100, 50) the quarter runs from
    // (100, 10) to (140, 50), and the samples sit just inside those ends.
    overlay.arc(100, 50, 40, 4, 0.0f, 0.25f, kRed, OverlaySpace::drawable);
    EXPECT_GT(red_at(101, 10), 128u) << "starts at 12 o'clock";
    EXPECT_GT(red_at(139, 48), 128u) << "ends at 3 o'clock";
    EXPECT_EQ(red_at(61, 50), 0u) << "9 o'clock is not on the quarter arc";
    EXPECT_EQ(red_at(100, 90), 0u);
}

TEST_F(SoftwareTarget, ViewSpaceScalesLengthsHorizontally) {
    SdlOverlay overlay(geometry(0, 0, 200, 100, 100, 100), 0, renderer_);  // 2x across, 1x down
    overlay.fill_rect(10, 10, 10, 10, 0, kRed, OverlaySpace::view);
    // Positions scale per axis but lengths use the horizontal factor for both, so the 10 x 10
    // square starts at (20, 10) and measures 20 x 20, not 20 x 10.
    EXPECT_EQ(red_pixels(), 20 * 20);
    EXPECT_GT(red_at(20, 10), 128u);
    EXPECT_EQ(red_at(19, 10), 0u);
}

// ImGui without a window: a context with a built font atlas and a display size.
class ImGuiFrame : public testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels;
        int w, h;
        // Called for its side effect of building the font atlas, which NewFrame needs when no
        // renderer back end is attached; the returned pixels are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        list_ = ImGui::GetBackgroundDrawList();
        base_ = list_->VtxBuffer.Size;
    }
    void TearDown() override {
        ImGui::EndFrame();
        ImGui::DestroyContext(context_);
    }
    // Bounds of the vertices added since set-up.
    ImVec4 bounds() const {
        // Holds the minimum in x and y and the maximum in z and w. It starts inside out so that
        // the first vertex sets all four, and stays that way if nothing was drawn.
        ImVec4 b(1e9f, 1e9f, -1e9f, -1e9f);
        for (int i = base_; i < list_->VtxBuffer.Size; ++i) {
            const ImVec2 p = list_->VtxBuffer[i].pos;
            b = ImVec4(std::min(b.x, p.x), std::min(b.y, p.y), std::max(b.z, p.x), std::max(b.w, p.y));
        }
        return b;
    }
    // Valid only after something has been drawn, since it reads the first vertex past the mark.
    ImU32 first_colour() const { return list_->VtxBuffer[base_].col; }

    ImGuiContext* context_ = nullptr;
    ImDrawList* list_ = nullptr;
    // Index of the first vertex to measure. Tests move it to the end of the list before drawing
    // again, to leave earlier shapes out of the bounds.
    int base_ = 0;
};

TEST_F(ImGuiFrame, RectangleMapsThroughTheGameRectangleAndKeepsTheColour) {
    ImGuiOverlay overlay(geometry(0, 33, 800, 533), 0, list_);
    overlay.fill_rect(120, 80, 24, 16, 0, OverlayColor{1, 2, 3, 4}, OverlaySpace::view);
    const ImVec4 b = bounds();
    EXPECT_NEAR(b.x, 400.0f, 0.01f);
    EXPECT_NEAR(b.y, 299.5f, 0.01f);
    EXPECT_NEAR(b.z, 480.0f, 0.01f);
    // The height uses the horizontal scale: 299.5 + 16 x 800 / 240 = 352.83. The vertical scale
    // would give 352.8 and miss the tolerance.
    EXPECT_NEAR(b.w, 352.83f, 0.01f);
    EXPECT_EQ(first_colour(), IM_COL32(1, 2, 3, 4));
}

TEST_F(ImGuiFrame, ThinLinesScaleAndNeverDropBelowOnePixel) {
    ImGuiOverlay overlay(geometry(0, 33, 800, 533), 0, list_);
    overlay.line(0, 80, 240, 80, 1, kRed, OverlaySpace::view);
    const ImVec4 view_line = bounds();
    EXPECT_NEAR(view_line.w - view_line.y, 10.0f / 3.0f, 1.1f);  // 3.33 px plus ImGui's fringe
    base_ = list_->VtxBuffer.Size;
    overlay.line(0, 10, 100, 10, 0.1f, kRed, OverlaySpace::drawable);
    const ImVec4 thin = bounds();
    EXPECT_GE(thin.w - thin.y, 1.0f);
}

TEST_F(ImGuiFrame, TextAlignsOnItsMeasuredWidth) {
    ImGuiOverlay overlay(geometry(0, 0, 480, 320), 0, list_);  // scale 2
    const float drawable = overlay.text_width("Hello", 20.0f, OverlaySpace::drawable);
    EXPECT_GT(drawable, 0.0f);
    // A size of 10 in the view is 20 in the drawable, and the width comes back in view units,
    // hence half.
    EXPECT_NEAR(overlay.text_width("Hello", 10.0f, OverlaySpace::view), drawable / 2.0f, 0.01f);
    EXPECT_EQ(overlay.text_width("", 10.0f, OverlaySpace::view), 0.0f);
    EXPECT_EQ(overlay.text_width(nullptr, 10.0f, OverlaySpace::view), 0.0f);
    overlay.text(200, 50, 20, kRed, "Hello", kelvarune::OverlayAlign::right, OverlaySpace::drawable);
    const ImVec4 right = bounds();
    EXPECT_LE(right.z, 200.5f);
    // The last glyph may end a little before its advance width, so the right edge can fall short
    // of 200.
    EXPECT_GT(right.z, 200.0f - 4.0f);
    base_ = list_->VtxBuffer.Size;
    overlay.text(200, 50, 20, kRed, "Hello", kelvarune::OverlayAlign::center, OverlaySpace::drawable);
    const ImVec4 centre = bounds();
    EXPECT_NEAR((centre.x + centre.z) / 2.0f, 200.0f, 3.0f);
    base_ = list_->VtxBuffer.Size;
    overlay.text(200, 50, 20, kRed, "", kelvarune::OverlayAlign::left, OverlaySpace::drawable);
    EXPECT_EQ(list_->VtxBuffer.Size, base_);
}

TEST_F(ImGuiFrame, ArcFromTwelveToThree) {
    ImGuiOverlay overlay(geometry(0, 0, 800, 600, 800, 600), 0, list_);
    overlay.arc(400, 300, 100, 2, 0.0f, 0.25f, kRed, OverlaySpace::drawable);
    const ImVec4 b = bounds();
    // Half the thickness and ImGui's antialiasing fringe lie around the path.
    EXPECT_NEAR(b.x, 400.0f, 5.0f);
    EXPECT_NEAR(b.y, 200.0f, 5.0f);
    EXPECT_NEAR(b.z, 500.0f, 5.0f);
    EXPECT_NEAR(b.w, 300.0f, 5.0f);
    // Points left in the list's path would be joined to the next shape drawn on it.
    EXPECT_EQ(list_->_Path.Size, 0) << "the path is left clear";
}

}  // namespace
