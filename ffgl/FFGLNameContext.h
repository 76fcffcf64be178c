// The GL context a kit object's names were made in. A name means its object only in its own
// context: a host that lost our context without telling us, or that releases an instance
// with another of its contexts current, must not have that number deleted there, where it
// may name one of the host's own objects. Such a release forgets the name instead (the lost
// context took the object with it). Programs keep the same rule in their registry.
#pragma once

#include "platform/Platform.h"

namespace ffglex
{
class NameContext
{
public:
	// Call right after the names are made.
	void Remember() { context_ = platform::CurrentGLContext(); }
	// Whether the names may be deleted now: their context is the current one.
	bool IsCurrent() const { return context_ == platform::CurrentGLContext(); }
	void Forget() { context_ = nullptr; }

private:
	void* context_ = nullptr;
};
} // namespace ffglex
