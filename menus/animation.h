// Element animations (colour tweens played once, repeating or back and
// forth) and the "frame-animation" decorator, which plays a strip of
// equally wide frames as an element's background.
#pragma once
#include <cstdint>
#include <vector>

#include "rocket/Core.h"

// What an animation changes on its element.
class AnimationTween {
public:
    virtual ~AnimationTween() = default;
    virtual void Start(Rocket::Core::Element* element) = 0;
    // progress runs from 0 to 1 over one pass.
    virtual void Apply(Rocket::Core::Element* element, float progress) = 0;
    virtual void Step() {}
    virtual void End(Rocket::Core::Element* element) = 0;
};

// Sets the element's "color" between two colours (channels 0..1).
class ColorTween : public AnimationTween {
public:
    ColorTween(double fromred, double fromgreen, double fromblue, double tored, double togreen, double toblue);
    // The same from byte values 0..255.
    static ColorTween FromBytes(int32_t fromred, int32_t fromgreen, int32_t fromblue, int32_t tored, int32_t togreen,
                                int32_t toblue);
    void Start(Rocket::Core::Element*) override {}
    void Apply(Rocket::Core::Element* element, float progress) override;
    // Removes the element's own colour, so the style sheet's shows again.
    void End(Rocket::Core::Element* element) override;

private:
    double from[3];
    double to[3];
};

enum { kAnimationOnce = 0, kAnimationRepeat = 1, kAnimationBackAndForth = 2 };

class ElementAnimation {
public:
    ElementAnimation(Rocket::Core::Element* element, AnimationTween* tween, float duration, int32_t loopmode);
    virtual ~ElementAnimation() = default;
    virtual void Apply();
    virtual void Start();
    virtual void Step();
    // One frame: starts on the first call, then steps and applies.
    virtual void Update();
    virtual void End();

    Rocket::Core::Element* GetElement() const { return element; }
    float GetProgress() const { return progress; }
    int32_t GetState() const { return state; }

private:
    Rocket::Core::Element* element;
    AnimationTween* tween;  // not owned
    float duration;
    float now = 0;
    float start = 0;
    float progress = 0;
    int32_t loopmode;
    int32_t state = 0;  // 0 not started, 1 running, 2 finished
};

class RocketAnimationPlugin : public Rocket::Core::Plugin {
public:
    ~RocketAnimationPlugin() override;
    // Forgets the animation of an element that goes away (without ending it).
    void OnElementDestroy(Rocket::Core::Element* element) override;

    // Starts animating the element, unless it already has an animation or the class "noanim".
    virtual void StartAnimation(Rocket::Core::Element* element, int32_t loopmode, float duration, AnimationTween* tween);
    // Stops the element's animation; with finish, its tween ends first.
    virtual void StopAnimation(Rocket::Core::Element* element, bool finish);
    virtual bool IsAnimating(Rocket::Core::Element* element);
    // Steps every animation once, in the order they were started.
    virtual void UpdateAnimations();

private:
    std::vector<ElementAnimation*> animations;
};

class FrameAnimationDecorator : public Rocket::Core::Decorator {
public:
    FrameAnimationDecorator() = default;
    // Loads the strip; false (the decorator unusable) when it does not load.
    bool Initialise(const Rocket::Core::String& image, const Rocket::Core::String& sheetpath, int32_t framecount,
                    float delay);
    Rocket::Core::DecoratorDataHandle GenerateElementData(Rocket::Core::Element*) override { return 0; }
    void ReleaseElementData(Rocket::Core::DecoratorDataHandle) override {}
    // Draws the frame of the moment over the element's padding box.
    void RenderElement(Rocket::Core::Element* element, Rocket::Core::DecoratorDataHandle data) override;
    // The frame shown at a time (seconds from the system interface).
    int32_t FrameAt(float now) const;

private:
    int32_t textureindex = -1;
    int32_t framecount = 0;
    float delay = 0;
    float starttime = 0;
    bool reverse = false;
};

// Made by the shell under the name "frame-animation".
class FrameAnimationDecoratorInstancer : public Rocket::Core::DecoratorInstancer {
public:
    FrameAnimationDecoratorInstancer();
    // A decorator for "image-src", "num-frames" and "delay"; null when the
    // image does not load or the numbers make no animation.
    Rocket::Core::Decorator* InstanceDecorator(const Rocket::Core::String& name,
                                               const Rocket::Core::PropertyDictionary& properties) override;
    void ReleaseDecorator(Rocket::Core::Decorator* decorator) override;
    void Release() override;
};
