// Programs made from the effect's own text (the state and pre variants) declare the kit's
// standard uniforms and one uniform per parameter, exactly like the main program; whoever
// owns those values sends them through this interface, so a pass never needs the effect
// object itself.
#pragma once

namespace ffglex
{
class FFGLShader;
}

namespace pass
{
class EffectUniforms
{
public:
	// `time`, `deltaTime`, `frame`, `resolution`, `bpm`, `phase` and every parameter, into
	// the program in use.
	virtual void Send( ffglex::FFGLShader& program ) const = 0;

protected:
	~EffectUniforms() = default;
};
} // namespace pass
