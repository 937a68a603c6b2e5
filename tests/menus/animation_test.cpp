// Colour animations stepped by an injected clock, and the frame-animation
// decorator's frames, quad and refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menus/animation.h"
#include "tests/menus/recordinggl.h"
#include "tests/rocket/fixture.h"

namespace {

using namespace Rocket::Core;

// Drives the plugin with a scripted clock: a test starts an animation, steps it with FrameAt and
// reads the colour the plugin left on the element.
class MenuAnimation : public rockettest::Library {
protected:
    void SetUp() override {
        Library::SetUp();
        // Registered before the document is loaded, so the plugin is already present when the
        // elements are created.
        RegisterPlugin(&plugin);
        ElementDocument* doc = Load("<rml><body><div id='a'>x</div><div id='b' class='noanim'>y</div></body></rml>");
        ASSERT_NE(doc, nullptr);
        a = doc->GetElementById("a");
        b = doc->GetElementById("b");
    }
    // One frame at a time in seconds.
    void FrameAt(float seconds) {
        // The clock must be set before the update, which takes its time from it.
        system.now = seconds;
        plugin.UpdateAnimations();
    }
    // Looks only at the element's own property, so "none" means that no animated colour is set,
    // even if a style sheet supplies one.
    std::string Colour(Element* e) {
        const Property* p = e->GetLocalProperty("color");
        return p ? p->ToString() : "none";
    }
    // Registered by address, so it must outlive the library's use of it; as a fixture member it
    // lasts until after TearDown.
    RocketAnimationPlugin plugin;
    Element* a = nullptr;
    Element* b = nullptr;
};

TEST_F(MenuAnimation, BackAndForthShowsTheWayBack) {
    ColorTween tween = ColorTween::FromBytes(255, 255, 255, 235, 156, 9);
    plugin.StartAnimation(a, kAnimationBackAndForth, 0.3f, &tween);
    FrameAt(0);  // starts here
    EXPECT_EQ(Colour(a), "rgb(255, 255, 255)");
    FrameAt(0.15f);
    // 0.45 seconds, as one and a half passes of the float duration, so the
    // progress is 0.5 on the way back.
    FrameAt(0.3f * 1.5f);
    // Halfway between the two colours with fractions dropped: 255 - 99 * 0.5 = 205.5 gives 205.
    EXPECT_EQ(Colour(a), "rgb(245, 205, 132)");
    FrameAt(0.3f * 1.75f);  // a quarter of the way back
    // After 1.75 passes the return is three quarters done, so the progress is 0.25: 255 - 99 *
    // 0.25 = 230.25 gives 230, and 255 - 246 * 0.25 = 193.5 gives 193.
    EXPECT_EQ(Colour(a), "rgb(250, 230, 193)");
}

TEST_F(MenuAnimation, OnceFinishesWithThePreviousProgressAndStaysAttached) {
    ColorTween tween = ColorTween::FromBytes(0, 0, 0, 200, 100, 50);
    plugin.StartAnimation(a, kAnimationOnce, 1.0f, &tween);
    FrameAt(0);
    FrameAt(0.5f);
    EXPECT_EQ(Colour(a), "rgb(100, 50, 25)");
    // The end colour 200, 100, 50 is never shown: the finishing update applies the progress 0.5
    // again.
    FrameAt(1.2f);  // finished: the progress of the update before
    EXPECT_EQ(Colour(a), "rgb(100, 50, 25)");
    // With the property removed, a later update that still wrote a colour would show up.
    a->RemoveProperty("color");
    FrameAt(2.0f);
    EXPECT_EQ(Colour(a), "none");
    // Attached though finished: a new start does nothing.
    EXPECT_TRUE(plugin.IsAnimating(a));
    ColorTween other = ColorTween::FromBytes(1, 2, 3, 1, 2, 3);
    plugin.StartAnimation(a, kAnimationRepeat, 1.0f, &other);
    FrameAt(2.5f);
    EXPECT_EQ(Colour(a), "none");
}

TEST_F(MenuAnimation, RepeatRunsEachPassFromTheStart) {
    ColorTween tween = ColorTween::FromBytes(0, 0, 0, 200, 200, 200);
    plugin.StartAnimation(a, kAnimationRepeat, 1.0f, &tween);
    // The first update sets the start time, so the clock need not begin at zero. At 5.25 the
    // elapsed 2.25 seconds are two full passes and a quarter: 200 * 0.25 = 50.
    FrameAt(3);
    FrameAt(5.25f);
    EXPECT_EQ(Colour(a), "rgb(50, 50, 50)");
}

TEST_F(MenuAnimation, StartStopAndTheNoanimClass) {
    ColorTween tween = ColorTween::FromBytes(0, 0, 0, 100, 100, 100);
    // The noanim class makes the start a no-op, so nothing is attached to b.
    plugin.StartAnimation(b, kAnimationRepeat, 1.0f, &tween);
    EXPECT_FALSE(plugin.IsAnimating(b));
    // The element's data is the plugin's own typed slot, not an attribute.
    plugin.StartAnimation(a, kAnimationRepeat, 1.0f, &tween);
    EXPECT_TRUE(plugin.IsAnimating(a));
    EXPECT_FALSE(a->HasAttribute("__animation_data"));
    FrameAt(0);
    FrameAt(0.5f);
    plugin.StopAnimation(a, false);  // the colour stays as it was
    EXPECT_FALSE(plugin.IsAnimating(a));
    EXPECT_EQ(Colour(a), "rgb(50, 50, 50)");
    // Unlike a finished animation, a stopped one is detached, so the same element can be started
    // again.
    plugin.StartAnimation(a, kAnimationRepeat, 1.0f, &tween);
    FrameAt(1.0f);
    plugin.StopAnimation(a, true);  // ending gives the style sheet's colour back
    EXPECT_EQ(Colour(a), "none");
    // Stopping an element without an animation must be harmless.
    plugin.StopAnimation(a, true);  // nothing left to stop
}

TEST_F(MenuAnimation, AnElementThatGoesAwayTakesItsAnimationWithIt) {
    ColorTween tween = ColorTween::FromBytes(0, 0, 0, 100, 100, 100);
    plugin.StartAnimation(a, kAnimationRepeat, 1.0f, &tween);
    // Removing the child only detaches it; the update below destroys it. From then on a dangles,
    // so the rest of the test uses b alone.
    ASSERT_TRUE(a->GetParentNode()->RemoveChild(a));
    context->Update();  // destroys the element
    FrameAt(1.0f);      // must not touch it
    plugin.StartAnimation(b, kAnimationOnce, 1.0f, &tween);
    EXPECT_FALSE(plugin.IsAnimating(b));
}

// Makes decorators through the factory, as a style sheet would, with GL calls recorded and a strip
// image 64 x 16, or four frames of 16 x 16.
class MenuFrameAnimation : public rockettest::Library {
protected:
    void SetUp() override {
        Library::SetUp();
        recordinggl::install();
        render.images["images/strip.tga"] = Vector2i(64, 16);
        // The factory holds its own reference, so the one from new is dropped here. The member
        // pointer is then valid only while the instancer stays registered.
        Factory::RegisterDecoratorInstancer("frame-animation", instancer)->RemoveReference();
    }
    void TearDown() override {
        // The library shuts down first, so that GL calls made on the way can still reach the
        // recorder.
        Library::TearDown();
        recordinggl::remove();
    }
    // Parses the declarations with the instancer's own registry, then has the factory build the
    // decorator. Null means refusal; otherwise the caller holds a reference and must remove it.
    Decorator* Make(const std::vector<std::pair<const char*, const char*>>& declarations) {
        PropertyDictionary properties;
        for (const auto& [name, value] : declarations)
            EXPECT_TRUE(instancer->GetPropertyRegistry().ParsePropertyDeclaration(properties, name, value)) << name;
        return Factory::InstanceDecorator("frame-animation", properties);
    }
    FrameAnimationDecoratorInstancer* instancer = new FrameAnimationDecoratorInstancer();
};

TEST_F(MenuFrameAnimation, FramesFollowTheClockForwardsAndBackwards) {
    // Frames count from the time the decorator is made, so the clock is set before Make.
    system.now = 2;
    auto* backwards = static_cast<FrameAnimationDecorator*>(
        Make({{"image-src", "images/strip.tga"}, {"num-frames", "4"}, {"delay", "-0.1"}}));
    auto* forwards = static_cast<FrameAnimationDecorator*>(
        Make({{"image-src", "images/strip.tga"}, {"num-frames", "4"}, {"delay", "0.1"}}));
    ASSERT_NE(backwards, nullptr);
    ASSERT_NE(forwards, nullptr);
    struct Case {
        float at;
        int32_t forward, backward;
    };
    // The elapsed time is divided by the delay, rounded up and wrapped at four frames: at 2.25,
    // 0.25 / 0.1 = 2.5 becomes 3, and at 2.45, 4.5 becomes 5 and wraps to 1. A negative delay
    // mirrors the order, so backward is 3 - forward.
    const Case cases[] = {{2.0f, 0, 3}, {2.05f, 1, 2}, {2.25f, 3, 0}, {2.45f, 1, 2}, {2.8f, 0, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(forwards->FrameAt(c.at), c.forward) << c.at;
        EXPECT_EQ(backwards->FrameAt(c.at), c.backward) << c.at;
    }
    // The default of ten frames of 0.05 seconds.
    auto* defaults = static_cast<FrameAnimationDecorator*>(Make({{"image-src", "images/strip.tga"}}));
    ASSERT_NE(defaults, nullptr);
    // 0.52 / 0.05 = 10.4 rounds up to 11, which wraps at ten frames to 1.
    EXPECT_EQ(defaults->FrameAt(2.52f), 1);
    for (Decorator* d : {static_cast<Decorator*>(backwards), static_cast<Decorator*>(forwards),
                         static_cast<Decorator*>(defaults)})
        d->RemoveReference();
}

TEST_F(MenuFrameAnimation, DrawsTheFrameOverThePaddingBox) {
    ElementDocument* doc = Load("<rml><body><div id='spin'/></body></rml>");
    Element* spin = doc->GetElementById("spin");
    spin->GetBox();  // lays the document out before the box is placed by hand
    // The content of 40 x 20 plus padding of 5 on the left and 2 on top makes a padding box of 45
    // x 22. From the offset (100, 50) it reaches to (145, 72).
    Box box(Vector2f(40, 20));
    box.SetEdge(Box::PADDING, Box::LEFT, 5);
    box.SetEdge(Box::PADDING, Box::TOP, 2);
    spin->SetBox(box);
    spin->SetOffset(Vector2f(100, 50), nullptr);
    system.now = 1;
    Decorator* d = Make({{"image-src", "images/strip.tga"}, {"num-frames", "4"}, {"delay", "-0.1"}});
    ASSERT_NE(d, nullptr);
    // A quarter of a second is 2.5 delays, rounded up to 3, and 3 - 3 = 0. Frame 0 of four covers
    // the texture from 0 to 0.25 across and its full height.
    system.now = 1.25f;  // backwards, frame 0
    d->RenderElement(spin, 0);
    std::vector<std::vector<double>> coords, points;
    for (const auto& c : recordinggl::callsof("glTexCoord2f")) coords.push_back(c.args);
    for (const auto& c : recordinggl::callsof("glVertex2f")) points.push_back(c.args);
    // Both lists run top left, bottom left, bottom right, top right; they must keep the same order
    // or the image would be turned or mirrored.
    EXPECT_EQ(coords, (std::vector<std::vector<double>>{{0, 0}, {0, 1}, {0.25, 1}, {0.25, 0}}));
    EXPECT_EQ(points, (std::vector<std::vector<double>>{{100, 50}, {100, 72}, {145, 72}, {145, 50}}));
    EXPECT_EQ(recordinggl::callsof("glBegin")[0].args[0], double(GL_QUADS));
    // The decorator must bind the texture that the render interface loaded last, which is the
    // strip.
    EXPECT_EQ(recordinggl::callsof("glBindTexture")[0].args[1], double(render.live.back()));
    d->RemoveReference();
}

TEST_F(MenuFrameAnimation, RefusesMissingImagesAndStillStrips) {
    EXPECT_EQ(Make({{"image-src", "images/missing.tga"}, {"num-frames", "4"}}), nullptr);
    // Neither zero frames nor a zero delay leaves an animation to step through, so both are
    // refused even though the image exists.
    EXPECT_EQ(Make({{"image-src", "images/strip.tga"}, {"num-frames", "0"}}), nullptr);
    EXPECT_EQ(Make({{"image-src", "images/strip.tga"}, {"delay", "0"}}), nullptr);
    // Through a style sheet: the element is left without the decoration.
    ElementDocument* doc = Load(
        "<rml><head><style>.spin { spin-decorator: frame-animation; spin-image-src: images/none.tga; }"
        ".ok { spin-decorator: frame-animation; spin-image-src: images/strip.tga; spin-num-frames: 4; }"
        "</style></head><body><div id='x' class='spin'/><div id='y' class='ok'/></body></rml>",
        true);
    // A refused decorator must not make the whole document fail to load.
    ASSERT_NE(doc, nullptr);
    context->Update();
    // The valid decorator on y shows that the empty list on x comes from its missing image and not
    // from the style sheet syntax.
    EXPECT_TRUE(doc->GetElementById("x")->GetStyle()->GetDecorators().empty());
    EXPECT_EQ(doc->GetElementById("y")->GetStyle()->GetDecorators().size(), 1u);
}

}  // namespace
