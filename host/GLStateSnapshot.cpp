/*
 * Keeps one table of fields, built once on first use, each naming a piece of GL state with its
 * value count, a read and a write function, and where its default comes from. Capture reads every
 * field in table order into one flat vector of doubles. HostDefaults builds a vector of the same
 * layout from the defaults, the host's framebuffer and its box. ApplyHostDefaults writes the
 * fields back in that same order. Differences and Describe turn each field's slice of the vector
 * into text, so two snapshots compare field by field only because both follow this one table.
 */
#include "host/GLStateSnapshot.h"

#include <GL/glew.h>

#include <cstdio>
#include <utility>

namespace host
{
namespace
{
// How a field's values read: a name (binding, count), a GL enum, a switch, a real.
enum class Kind
{
	// Plain integers, printed with no decimals.
	kNumber,
	// Printed in hex.
	kEnum,
	// Printed as on or off.
	kSwitch,
	// Printed with %g.
	kReal,
};

// Where a field's default comes from: GL's own, or the host's framebuffer and box.
enum class Default
{
	kConstant,
	kFramebuffer,
	kBox,
};

using Reader = void ( * )( GLuint index, double* values );
using Writer = void ( * )( GLuint index, const double* values );

struct Field
{
	std::string name;
	Kind kind;
	// Values the field takes in the flat vector; at most 6, the size of Capture's buffer and of
	// defaults.
	int count;
	// For ReadInt, ReadSwitch and the pixel-store fields this holds the GL enum itself, not a unit
	// number.
	GLuint index; // the unit, draw buffer or entry of a family of fields
	Reader read;
	Writer write;
	// Brace lists such as { 0 } zero-fill the remaining entries.
	double defaults[ 6 ];
	Default from = Default::kConstant;
};

GLint GetInt( GLenum name )
{
	GLint value = 0;
	// Should the query fail, 0 is returned.
	glGetIntegerv( name, &value );
	return value;
}

// Fields read and written by a GL name given as the index.
void ReadInt( GLuint name, double* values )
{
	values[ 0 ] = GetInt( name );
}

void ReadSwitch( GLuint name, double* values )
{
	values[ 0 ] = glIsEnabled( name ) == GL_TRUE ? 1.0 : 0.0;
}

void WriteSwitch( GLuint name, const double* values )
{
	if( values[ 0 ] != 0.0 )
		glEnable( name );
	else
		glDisable( name );
}

void WritePixelStore( GLuint name, const double* values )
{
	glPixelStorei( name, GLint( values[ 0 ] ) );
}

// The unit's binding of `query`, read with the unit active and the active unit put back.
GLint ReadOnUnit( GLuint unit, GLenum query )
{
	const GLint active = GetInt( GL_ACTIVE_TEXTURE );
	glActiveTexture( GL_TEXTURE0 + unit );
	const GLint value = GetInt( query );
	// Restoring the unit here is what lets Capture leave the context as it found it.
	glActiveTexture( GLenum( active ) );
	return value;
}

struct Buffer
{
	const char* name;
	GLenum target;
	GLenum binding;
};

// Each buffer field stores its position in this array as its index, because the captureless
// lambdas cannot hold the entry.
const Buffer kBuffers[] = {
	{ "array buffer", GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING },
	{ "element array buffer", GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING },
	{ "uniform buffer", GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING },
	{ "draw indirect buffer", GL_DRAW_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER_BINDING },
	{ "pixel pack buffer", GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING },
	{ "pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING },
	{ "transform feedback buffer", GL_TRANSFORM_FEEDBACK_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING },
};

struct Switch
{
	const char* name;
	GLenum cap;
	bool on; // GL's default
};

// The on column is GL's initial state of the switch, used as its host default.
const Switch kSwitches[] = {
	{ "cull face", GL_CULL_FACE, false },
	{ "scissor test", GL_SCISSOR_TEST, false },
	{ "depth test", GL_DEPTH_TEST, false },
	{ "stencil test", GL_STENCIL_TEST, false },
	{ "framebuffer sRGB", GL_FRAMEBUFFER_SRGB, false },
	{ "rasterizer discard", GL_RASTERIZER_DISCARD, false },
	{ "primitive restart", GL_PRIMITIVE_RESTART, false },
	{ "multisample", GL_MULTISAMPLE, true },
	{ "sample alpha to coverage", GL_SAMPLE_ALPHA_TO_COVERAGE, false },
	{ "sample coverage", GL_SAMPLE_COVERAGE, false },
	{ "sample mask", GL_SAMPLE_MASK, false },
	{ "dither", GL_DITHER, true },
	{ "colour logic op", GL_COLOR_LOGIC_OP, false },
	{ "clip distance 0", GL_CLIP_DISTANCE0, false },
	{ "clip distance 1", GL_CLIP_DISTANCE1, false },
	{ "clip distance 2", GL_CLIP_DISTANCE2, false },
	{ "clip distance 3", GL_CLIP_DISTANCE3, false },
	{ "clip distance 4", GL_CLIP_DISTANCE4, false },
	{ "clip distance 5", GL_CLIP_DISTANCE5, false },
	{ "clip distance 6", GL_CLIP_DISTANCE0 + 6, false },
	{ "clip distance 7", GL_CLIP_DISTANCE0 + 7, false },
};

struct PixelStore
{
	const char* name;
	GLenum parameter;
	int initial;
};

// The initial column holds GL's starting values: alignment 4, every other parameter 0.
const PixelStore kPixelStores[] = {
	{ "pack alignment", GL_PACK_ALIGNMENT, 4 },
	{ "pack row length", GL_PACK_ROW_LENGTH, 0 },
	{ "pack skip pixels", GL_PACK_SKIP_PIXELS, 0 },
	{ "pack skip rows", GL_PACK_SKIP_ROWS, 0 },
	{ "pack image height", GL_PACK_IMAGE_HEIGHT, 0 },
	{ "unpack alignment", GL_UNPACK_ALIGNMENT, 4 },
	{ "unpack row length", GL_UNPACK_ROW_LENGTH, 0 },
	{ "unpack skip pixels", GL_UNPACK_SKIP_PIXELS, 0 },
	{ "unpack skip rows", GL_UNPACK_SKIP_ROWS, 0 },
	{ "unpack image height", GL_UNPACK_IMAGE_HEIGHT, 0 },
};

// Per draw buffer, in the order their field lists them: equations rgb and alpha, then
// source and destination factors for rgb and for alpha.
const GLenum kBlendQueries[ 6 ] = { GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA, GL_BLEND_SRC_RGB,
	GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA };

GLint GetIndexed( GLenum query, GLuint index )
{
	GLint value = 0;
	glGetIntegeri_v( query, index, &value );
	return value;
}

// The blend values of one draw buffer, all six at once (GL sets them in pairs).
void ReadBlendValues( GLuint drawBuffer, double* values )
{
	for( int i = 0; i < 6; ++i )
		values[ i ] = GetIndexed( kBlendQueries[ i ], drawBuffer );
}

std::vector< Field > BuildTable()
{
	std::vector< Field > table;
	// Captureless lambdas convert to the plain Reader and Writer pointers.
	table.push_back( { "current program", Kind::kNumber, 1, 0, []( GLuint, double* v ) { v[ 0 ] = GetInt( GL_CURRENT_PROGRAM ); },
		[]( GLuint, const double* v ) { glUseProgram( GLuint( v[ 0 ] ) ); }, { 0 } } );
	// Stored as a unit number, not an enum: GL_TEXTURE0 + 3 reads as 3, and the default 0 means
	// GL_TEXTURE0.
	table.push_back( { "active texture unit", Kind::kNumber, 1, 0,
		[]( GLuint, double* v ) { v[ 0 ] = GetInt( GL_ACTIVE_TEXTURE ) - int( GL_TEXTURE0 ); },
		[]( GLuint, const double* v ) { glActiveTexture( GLenum( GL_TEXTURE0 + int( v[ 0 ] ) ) ); }, { 0 } } );
	for( GLuint unit = 0; unit < GLuint( GLStateSnapshot::kTextureUnits ); ++unit )
	{
		table.push_back( { "2D texture on unit " + std::to_string( unit ), Kind::kNumber, 1, unit,
			[]( GLuint u, double* v ) { v[ 0 ] = ReadOnUnit( u, GL_TEXTURE_BINDING_2D ); },
			[]( GLuint u, const double* v ) {
				// The bind acts on the active unit, so it is switched to u and then put back;
				// without that the table order would be broken.
				const GLint active = GetInt( GL_ACTIVE_TEXTURE );
				glActiveTexture( GL_TEXTURE0 + u );
				glBindTexture( GL_TEXTURE_2D, GLuint( v[ 0 ] ) );
				glActiveTexture( GLenum( active ) );
			},
			{ 0 } } );
		table.push_back( { "sampler on unit " + std::to_string( unit ), Kind::kNumber, 1, unit,
			[]( GLuint u, double* v ) { v[ 0 ] = ReadOnUnit( u, GL_SAMPLER_BINDING ); },
			[]( GLuint u, const double* v ) { glBindSampler( u, GLuint( v[ 0 ] ) ); }, { 0 } } );
	}
	// Default::kFramebuffer takes the host's framebuffer name in place of the constant.
	table.push_back( { "draw framebuffer", Kind::kNumber, 1, 0, []( GLuint, double* v ) { v[ 0 ] = GetInt( GL_DRAW_FRAMEBUFFER_BINDING ); },
		[]( GLuint, const double* v ) { glBindFramebuffer( GL_DRAW_FRAMEBUFFER, GLuint( v[ 0 ] ) ); }, { 0 }, Default::kFramebuffer } );
	table.push_back( { "read framebuffer", Kind::kNumber, 1, 0, []( GLuint, double* v ) { v[ 0 ] = GetInt( GL_READ_FRAMEBUFFER_BINDING ); },
		[]( GLuint, const double* v ) { glBindFramebuffer( GL_READ_FRAMEBUFFER, GLuint( v[ 0 ] ) ); }, { 0 }, Default::kFramebuffer } );
	table.push_back( { "viewport", Kind::kNumber, 4, 0,
		[]( GLuint, double* v ) {
			GLint box[ 4 ] = {};
			glGetIntegerv( GL_VIEWPORT, box );
			for( int i = 0; i < 4; ++i )
				v[ i ] = box[ i ];
		},
		[]( GLuint, const double* v ) { glViewport( GLint( v[ 0 ] ), GLint( v[ 1 ] ), GLsizei( v[ 2 ] ), GLsizei( v[ 3 ] ) ); }, { 0 },
		Default::kBox } );
	// The vertex array first: the element array buffer is its state.
	table.push_back( { "vertex array", Kind::kNumber, 1, 0, []( GLuint, double* v ) { v[ 0 ] = GetInt( GL_VERTEX_ARRAY_BINDING ); },
		[]( GLuint, const double* v ) { glBindVertexArray( GLuint( v[ 0 ] ) ); }, { 0 } } );
	for( GLuint b = 0; b < GLuint( sizeof( kBuffers ) / sizeof( kBuffers[ 0 ] ) ); ++b )
	{
		// i is the kBuffers position given as the field's index.
		table.push_back( { kBuffers[ b ].name, Kind::kNumber, 1, b, []( GLuint i, double* v ) { v[ 0 ] = GetInt( kBuffers[ i ].binding ); },
			[]( GLuint i, const double* v ) { glBindBuffer( kBuffers[ i ].target, GLuint( v[ 0 ] ) ); }, { 0 } } );
	}

	for( GLuint d = 0; d < GLuint( GLStateSnapshot::kDrawBuffers ); ++d )
	{
		const std::string suffix = ", draw buffer " + std::to_string( d );
		// Blending is switched per draw buffer, so each of the kDrawBuffers gets its own fields.
		table.push_back( { "blend" + suffix, Kind::kSwitch, 1, d, []( GLuint i, double* v ) { v[ 0 ] = glIsEnabledi( GL_BLEND, i ) ? 1.0 : 0.0; },
			[]( GLuint i, const double* v ) {
				if( v[ 0 ] != 0.0 )
					glEnablei( GL_BLEND, i );
				else
					glDisablei( GL_BLEND, i );
			},
			{ 0 } } );
		// The six values follow kBlendQueries, so writing splits them as v[0], v[1] for the
		// equations and v[2] to v[5] for source and destination rgb, then source and destination
		// alpha.
		table.push_back( { "blend equations and factors" + suffix, Kind::kEnum, 6, d, ReadBlendValues,
			[]( GLuint i, const double* v ) {
				glBlendEquationSeparatei( i, GLenum( v[ 0 ] ), GLenum( v[ 1 ] ) );
				glBlendFuncSeparatei( i, GLenum( v[ 2 ] ), GLenum( v[ 3 ] ), GLenum( v[ 4 ] ), GLenum( v[ 5 ] ) );
			},
			{ GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO } } );
		table.push_back( { "colour mask" + suffix, Kind::kSwitch, 4, d,
			[]( GLuint i, double* v ) {
				GLboolean mask[ 4 ] = {};
				glGetBooleani_v( GL_COLOR_WRITEMASK, i, mask );
				for( int c = 0; c < 4; ++c )
					v[ c ] = mask[ c ] == GL_TRUE ? 1.0 : 0.0;
			},
			[]( GLuint i, const double* v ) { glColorMaski( i, v[ 0 ] != 0.0, v[ 1 ] != 0.0, v[ 2 ] != 0.0, v[ 3 ] != 0.0 ); },
			{ 1, 1, 1, 1 } } );
	}
	table.push_back( { "blend colour", Kind::kReal, 4, 0, []( GLuint, double* v ) {
		                  GLfloat colour[ 4 ] = {};
		                  glGetFloatv( GL_BLEND_COLOR, colour );
		                  for( int c = 0; c < 4; ++c )
			                  v[ c ] = colour[ c ];
	                  },
		[]( GLuint, const double* v ) { glBlendColor( GLfloat( v[ 0 ] ), GLfloat( v[ 1 ] ), GLfloat( v[ 2 ] ), GLfloat( v[ 3 ] ) ); },
		{ 0, 0, 0, 0 } } );

	for( const Switch& s : kSwitches )
		table.push_back( { s.name, Kind::kSwitch, 1, s.cap, ReadSwitch, WriteSwitch, { s.on ? 1.0 : 0.0 } } );
	table.push_back( { "cull face mode", Kind::kEnum, 1, GL_CULL_FACE_MODE, ReadInt,
		[]( GLuint, const double* v ) { glCullFace( GLenum( v[ 0 ] ) ); }, { GL_BACK } } );
	table.push_back( { "front face", Kind::kEnum, 1, GL_FRONT_FACE, ReadInt,
		[]( GLuint, const double* v ) { glFrontFace( GLenum( v[ 0 ] ) ); }, { GL_CCW } } );
	table.push_back( { "scissor box", Kind::kNumber, 4, 0,
		[]( GLuint, double* v ) {
			GLint box[ 4 ] = {};
			glGetIntegerv( GL_SCISSOR_BOX, box );
			for( int i = 0; i < 4; ++i )
				v[ i ] = box[ i ];
		},
		[]( GLuint, const double* v ) { glScissor( GLint( v[ 0 ] ), GLint( v[ 1 ] ), GLsizei( v[ 2 ] ), GLsizei( v[ 3 ] ) ); }, { 0 },
		Default::kBox } );
	table.push_back( { "depth function", Kind::kEnum, 1, GL_DEPTH_FUNC, ReadInt,
		[]( GLuint, const double* v ) { glDepthFunc( GLenum( v[ 0 ] ) ); }, { GL_LESS } } );
	table.push_back( { "depth mask", Kind::kSwitch, 1, 0,
		[]( GLuint, double* v ) {
			GLboolean mask = GL_FALSE;
			glGetBooleanv( GL_DEPTH_WRITEMASK, &mask );
			v[ 0 ] = mask == GL_TRUE ? 1.0 : 0.0;
		},
		[]( GLuint, const double* v ) { glDepthMask( v[ 0 ] != 0.0 ); }, { 1 } } );
	table.push_back( { "polygon mode", Kind::kEnum, 1, 0,
		[]( GLuint, double* v ) {
			// Some drivers answer front and back here even in the core profile: room for two.
			GLint mode[ 2 ] = {};
			glGetIntegerv( GL_POLYGON_MODE, mode );
			// Only the first answer is kept, and the write sets both faces to it.
			v[ 0 ] = mode[ 0 ];
		},
		[]( GLuint, const double* v ) { glPolygonMode( GL_FRONT_AND_BACK, GLenum( v[ 0 ] ) ); }, { GL_FILL } } );
	table.push_back( { "sample coverage value and invert", Kind::kReal, 2, 0,
		[]( GLuint, double* v ) {
			GLfloat value = 0.0f;
			GLboolean invert = GL_FALSE;
			glGetFloatv( GL_SAMPLE_COVERAGE_VALUE, &value );
			glGetBooleanv( GL_SAMPLE_COVERAGE_INVERT, &invert );
			v[ 0 ] = value;
			v[ 1 ] = invert == GL_TRUE ? 1.0 : 0.0;
		},
		[]( GLuint, const double* v ) { glSampleCoverage( GLfloat( v[ 0 ] ), v[ 1 ] != 0.0 ); }, { 1, 0 } } );
	// Printed in hex as a bitmask.
	table.push_back( { "sample mask value", Kind::kEnum, 1, 0,
		[]( GLuint, double* v ) { v[ 0 ] = double( GLuint( GetIndexed( GL_SAMPLE_MASK_VALUE, 0 ) ) ); },
		[]( GLuint, const double* v ) { glSampleMaski( 0, GLbitfield( v[ 0 ] ) ); }, { 4294967295.0 } } );
	table.push_back( { "logic op", Kind::kEnum, 1, GL_LOGIC_OP_MODE, ReadInt,
		[]( GLuint, const double* v ) { glLogicOp( GLenum( v[ 0 ] ) ); }, { GL_COPY } } );
	for( const PixelStore& p : kPixelStores )
		table.push_back( { p.name, Kind::kNumber, 1, p.parameter, ReadInt, WritePixelStore, { double( p.initial ) } } );
	return table;
}

const std::vector< Field >& Table()
{
	// A function-local static, so the table is built once, on the first call.
	static const std::vector< Field > table = BuildTable();
	return table;
}

std::string ValueText( Kind kind, double value )
{
	char text[ 32 ];
	switch( kind )
	{
	case Kind::kSwitch:
		// Any nonzero value reads as on.
		return value != 0.0 ? "on" : "off";
	case Kind::kEnum:
		// GL enums as hex: the numbers a reader looks up in the GL headers.
		std::snprintf( text, sizeof( text ), "0x%04X", unsigned( value ) );
		return text;
	case Kind::kReal:
		std::snprintf( text, sizeof( text ), "%g", value );
		return text;
	case Kind::kNumber:
		break;
	}
	// kNumber lands here, e.g. 960 prints as "960".
	std::snprintf( text, sizeof( text ), "%.0f", value );
	return text;
}

using NamedValues = std::vector< std::pair< std::string, std::string > >;

NamedValues Fields( const GLStateSnapshot& s )
{
	NamedValues fields;
	size_t at = 0;
	for( const Field& field : Table() )
	{
		std::string text;
		for( int i = 0; i < field.count; ++i, ++at )
		{
			if( i )
				text += ",";
			// A snapshot shorter than the table, such as a default-constructed one, shows "?" for
			// the missing values instead of reading past its end.
			text += at < s.values.size() ? ValueText( field.kind, s.values[ at ] ) : "?";
		}
		// Multi-value fields join with commas, e.g. a viewport reads "0,0,960,540".
		fields.emplace_back( field.name, text );
	}
	return fields;
}
} // namespace

GLStateSnapshot GLStateSnapshot::Capture()
{
	GLStateSnapshot s;
	for( const Field& field : Table() )
	{
		// Zeroed, and only the field's count of values is appended, so the flat vector grows by
		// exactly that count.
		double values[ 6 ] = {};
		field.read( field.index, values );
		s.values.insert( s.values.end(), values, values + field.count );
	}
	return s;
}

GLStateSnapshot GLStateSnapshot::HostDefaults( unsigned framebuffer, int x, int y, int width, int height )
{
	const double box[ 4 ] = { double( x ), double( y ), double( width ), double( height ) };
	GLStateSnapshot s;
	for( const Field& field : Table() )
	{
		for( int i = 0; i < field.count; ++i )
		{
			switch( field.from )
			{
			case Default::kConstant:
				s.values.push_back( field.defaults[ i ] );
				break;
			case Default::kFramebuffer:
				s.values.push_back( double( framebuffer ) );
				break;
			case Default::kBox:
				// Only the viewport and scissor box use kBox, and both have four values: x, y,
				// width, height.
				s.values.push_back( box[ i ] );
				break;
			}
		}
	}
	return s;
}

void ApplyHostDefaults( unsigned framebuffer, int x, int y, int width, int height )
{
	const GLStateSnapshot defaults = GLStateSnapshot::HostDefaults( framebuffer, x, y, width, height );
	size_t at = 0;
	// Each unit's write puts the active unit back, so the order of the table is kept.
	for( const Field& field : Table() )
	{
		// Each write takes its slice of the flat vector, starting at the running offset at.
		field.write( field.index, &defaults.values[ at ] );
		at += size_t( field.count );
	}
}

std::vector< std::string > Differences( const GLStateSnapshot& before, const GLStateSnapshot& after )
{
	const NamedValues a = Fields( before );
	const NamedValues b = Fields( after );
	std::vector< std::string > differences;
	// Both lists come from the same table, so entry i names the same field in each.
	for( size_t i = 0; i < a.size(); ++i )
	{
		// The texts are compared, not the doubles, so real values equal to %g's precision count as
		// equal.
		if( a[ i ].second != b[ i ].second )
			differences.push_back( a[ i ].first + ": " + a[ i ].second + " -> " + b[ i ].second );
	}
	return differences;
}

std::string Describe( const GLStateSnapshot& state )
{
	std::string text;
	for( const auto& field : Fields( state ) )
		text += field.first + ": " + field.second + "\n";
	return text;
}
} // namespace host
