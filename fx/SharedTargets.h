// Process-wide registry of working-size RGBA8 render targets, keyed by GL context and size
// and reference-counted, so that instances of one context drawing at the same working size
// share one target between them. A target's content lives only within one instance's frame
// (cleared, drawn, read before the frame ends), which is what makes sharing safe. Unlocked:
// the host renders one instance at a time.
#pragma once

#include "ffgl/FFGLRenderTarget.h"

#include <cstddef>

namespace fx
{
struct SharedTarget
{
	void* context = nullptr;
	int width = 0;
	int height = 0;
	GLenum format = GL_RGBA8;
	int references = 0;
	ffglex::RenderTarget target;
};

// An instance's hold on one shared record (or nothing).
struct SharedTargetSlot
{
	SharedTarget* record = nullptr;
	bool IsEmpty() const { return record == nullptr; }
	ffglex::RenderTarget* Target() const { return record ? &record->target : nullptr; }
};

// Points the slot at a record of the current context and this size, making one if needed.
bool AcquireShared( SharedTargetSlot& slot, int width, int height );
// Empties the slot; the last reference deletes the record and its target.
void ReleaseShared( SharedTargetSlot& slot );

// For tests and diagnostics.
size_t SharedTargetCount();
} // namespace fx
