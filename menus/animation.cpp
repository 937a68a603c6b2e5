// Element animations and the frame-animation decorator; see animation.h.
#include "menus/animation.h"

#include <algorithm>
#include <cmath>

#include "menus/menugl.h"

using namespace Rocket::Core;

namespace {

// The element data slot that holds an element's running animation.
constexpr const char* kAnimationSlot = "animation";

float elapsedtime() {
    SystemInterface* system = GetSystemInterface();
    return system ? system->GetElapsedTime() : 0.0f;
}

}  // namespace

// --- Colour tween ---

ColorTween::ColorTween(double fromred, double fromgreen, double fromblue, double tored, double togreen, double toblue)
    : from{fromred, fromgreen, fromblue}, to{tored, togreen, toblue} {}

// Dividing by 255.0 keeps the fractions: byte 128 becomes about 0.502, where an integer division
// would give 0 for each value below 255.
ColorTween ColorTween::FromBytes(int32_t fromred, int32_t fromgreen, int32_t fromblue, int32_t tored, int32_t togreen,
                                 int32_t toblue) {
    return ColorTween(fromred / 255.0, fromgreen / 255.0, fromblue / 255.0, tored / 255.0, togreen / 255.0,
                      toblue / 255.0);
}

// Interpolates each channel on its own and writes the result as an "rgb()" string of byte values.
// The cast cuts the fraction off: from 0 to 1 at progress 0.5 gives 127.5, written as 127.
void ColorTween::Apply(Element* element, float progress) {
    int32_t channel[3];
    for (int i = 0; i < 3; i++) {
        const float c = float(from[i] + (to[i] - from[i]) * double(progress));
        channel[i] = int32_t(c * 255);
    }
    element->SetProperty("color", String(64, "rgb(%d,%d,%d)", int(channel[0]), int(channel[1]), int(channel[2])));
}

void ColorTween::End(Element* element) { element->RemoveProperty("color"); }

// --- One animation ---

ElementAnimation::ElementAnimation(Element* element_, AnimationTween* tween_, float duration_, int32_t loopmode_)
    : element(element_), tween(tween_), duration(duration_), loopmode(loopmode_) {}

void ElementAnimation::Apply() { tween->Apply(element, progress); }

// Relies on Update having set now, so time counts from the first update and not from
// StartAnimation.
void ElementAnimation::Start() {
    start = now;
    progress = 0;
    tween->Start(element);
}

// Splits the elapsed time into whole passes n and a remainder r from 0 to 1. With a duration of 2
// and 2.5 seconds gone, n is 1 and r is 0.25: a repeating animation gets progress 0.25, one going
// back and forth gets 0.75, because odd passes run backwards.
void ElementAnimation::Step() {
    const float t = now - start;
    // A pass of no length is over at once.
    const float passes = duration > 0 ? t / duration : 1.0f;
    // The cap keeps the conversion to an integer in range when a tiny duration makes the quotient
    // huge.
    const int64_t n = passes < 1e9f ? int64_t(passes) : int64_t(1e9);
    // State 2 only stops further updates. The animation stays in the plugin's list and in the
    // element's slot, so IsAnimating remains true until StopAnimation or the element's
    // destruction.
    if (loopmode == kAnimationOnce && n >= 1) {
        state = 2;
        return;
    }
    const float r = duration > 0 ? (t - float(n) * duration) / duration : 0.0f;
    progress = loopmode == kAnimationBackAndForth && (n & 1) ? 1 - r : r;
}

void ElementAnimation::Update() {
    now = elapsedtime();
    if (state == 0) {
        Start();
        state = 1;
    }
    if (state == 2) return;
    Step();
    Apply();
}

void ElementAnimation::End() { tween->End(element); }

// --- The plugin ---

RocketAnimationPlugin::~RocketAnimationPlugin() {
    // Elements in the list must still be alive here, which OnElementDestroy ensures by taking out
    // those that go away. Clearing the slot first leaves no element with a pointer to a deleted
    // animation.
    for (ElementAnimation* animation : animations) {
        animation->GetElement()->SetData<ElementAnimation>(kAnimationSlot, nullptr);
        delete animation;
    }
}

bool RocketAnimationPlugin::IsAnimating(Element* element) {
    return element && element->GetData<ElementAnimation>(kAnimationSlot) != nullptr;
}

// The new animation is entered twice: in the element's slot, where lookups find it, and in the
// list, which drives the updates. Both must change together. The tween is not owned, so the caller
// has to keep it alive as long as the animation, and still holds it when the request is ignored.
void RocketAnimationPlugin::StartAnimation(Element* element, int32_t loopmode, float duration, AnimationTween* tween) {
    if (!element || !tween || IsAnimating(element) || element->IsClassSet("noanim")) return;
    auto* animation = new ElementAnimation(element, tween, duration, loopmode);
    element->SetData(kAnimationSlot, animation);
    animations.push_back(animation);
}

void RocketAnimationPlugin::StopAnimation(Element* element, bool finish) {
    ElementAnimation* animation = element ? element->GetData<ElementAnimation>(kAnimationSlot) : nullptr;
    if (!animation) return;
    // Without finish, the element keeps the last value the tween applied. The call has to precede
    // the delete below, since it goes through the animation.
    if (finish) animation->End();
    animations.erase(std::remove(animations.begin(), animations.end(), animation), animations.end());
    element->SetData<ElementAnimation>(kAnimationSlot, nullptr);
    delete animation;
}

void RocketAnimationPlugin::OnElementDestroy(Element* element) {
    ElementAnimation* animation = element->GetData<ElementAnimation>(kAnimationSlot);
    if (!animation) return;
    animations.erase(std::remove(animations.begin(), animations.end(), animation), animations.end());
    element->SetData<ElementAnimation>(kAnimationSlot, nullptr);
    delete animation;
}

void RocketAnimationPlugin::UpdateAnimations() {
    // An update does not start or stop animations, so the list holds still.
    for (ElementAnimation* animation : animations) animation->Update();
}

// --- The frame-animation decorator ---

bool FrameAnimationDecorator::Initialise(const String& image, const String& sheetpath, int32_t framecount_,
                                         float delay_) {
    textureindex = LoadTexture(image, sheetpath);
    if (textureindex < 0) return false;
    framecount = framecount_;
    // The sign of the delay only picks the direction; its size is the time per frame, so -0.05
    // plays the strip backwards at 0.05 seconds a frame.
    delay = std::fabs(delay_);
    reverse = delay_ < 0;
    starttime = elapsedtime();
    return true;
}

// Counts delays since the start, rounded up, and wraps them by the frame count. With 10 frames, a
// delay of 0.05 and 0.12 seconds gone, 2.4 rounds up to 3: frame 3, or frame 6 in reverse. Needs a
// delay other than zero and at least one frame, which the instancer checks.
int32_t FrameAnimationDecorator::FrameAt(float now) const {
    const double k = std::ceil(double(now - starttime) / double(delay));
    const double n = double(framecount);
    double m = std::fmod(k, n);
    // fmod keeps the sign of its first operand, so a time before the start needs shifting: -3 of
    // 10 becomes frame 7.
    if (m < 0) m += n;
    const int32_t frame = int32_t(m);
    return reverse ? framecount - frame - 1 : frame;
}

void FrameAnimationDecorator::RenderElement(Element* element, DecoratorDataHandle) {
    const menugl_t* gl = menugl();
    const Texture* texture = GetTexture(textureindex);
    if (!gl || !texture) return;
    const Box& box = element->GetBox();
    const Vector2f at = element->GetAbsoluteOffset(Box::PADDING);
    const Vector2f size = box.GetSize(Box::PADDING);
    const int32_t frame = FrameAt(elapsedtime());
    // The frames lie side by side, so only u varies: frame 3 of 10 spans 0.3 to 0.4, while v
    // covers the full height.
    const float u0 = float(frame) / float(framecount), u1 = u0 + 1.0f / float(framecount);
    gl->glEnable(GL_TEXTURE_2D);
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(texture->GetHandle(element->GetRenderInterface())));
    // White keeps a colour left by earlier drawing from tinting the strip.
    gl->glColor4f(1, 1, 1, 1);
    gl->glBegin(GL_QUADS);
    gl->glTexCoord2f(u0, 0);
    gl->glVertex2f(at.x, at.y);
    gl->glTexCoord2f(u0, 1);
    gl->glVertex2f(at.x, at.y + size.y);
    gl->glTexCoord2f(u1, 1);
    gl->glVertex2f(at.x + size.x, at.y + size.y);
    gl->glTexCoord2f(u1, 0);
    gl->glVertex2f(at.x + size.x, at.y);
    gl->glEnd();
}

FrameAnimationDecoratorInstancer::FrameAnimationDecoratorInstancer() {
    RegisterProperty("image-src", "").AddParser("string");
    RegisterProperty("num-frames", "10").AddParser("number");
    RegisterProperty("delay", "0.05").AddParser("number");
}

Decorator* FrameAnimationDecoratorInstancer::InstanceDecorator(const String&, const PropertyDictionary& properties) {
    const Property* image = properties.GetProperty("image-src");
    const Property* frames = properties.GetProperty("num-frames");
    const Property* delay = properties.GetProperty("delay");
    if (!image || !frames || !delay) return nullptr;
    // The ranges below are tested as negated conditions so that NaN is refused too. A fractional
    // count is cut down when it is passed on: 2.7 frames become 2.
    const float framecount = frames->Get<float>(), seconds = delay->Get<float>();
    // A strip needs a frame and a delay that moves it on.
    if (!(framecount >= 1 && framecount <= 65536) || !(std::fabs(seconds) > 0) || !std::isfinite(seconds))
        return nullptr;
    auto* decorator = new FrameAnimationDecorator();
    if (!decorator->Initialise(image->Get<String>(), image->source, int32_t(framecount), seconds)) {
        decorator->RemoveReference();
        return nullptr;
    }
    return decorator;
}

void FrameAnimationDecoratorInstancer::ReleaseDecorator(Decorator* decorator) { delete decorator; }

// The instancer deletes itself, so it must have been created with new.
void FrameAnimationDecoratorInstancer::Release() { delete this; }
