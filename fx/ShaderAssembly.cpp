#include "fx/ShaderAssembly.h"

#include "GlslSources.h"
#include "pass/InputRead.h"

#include <cstring>

namespace fx
{
namespace
{
struct GuardRule
{
	const char* name;
	const char* guarded;
};

// Order matters: log2 is rewritten before log, and a rewritten call is never matched again
// because the guarded names carry an upper-case letter where the plain name starts.
const GuardRule kGuardRules[] = {
	{ "smoothstep", "fxSmoothstep" },
	{ "normalize", "fxNormalize" },
	{ "sqrt", "fxSqrt" },
	{ "pow", "fxPow" },
	{ "atan", "fxAtan" },
	{ "log2", "fxLog2" },
	{ "log", "fxLog" },
};

bool IsIdentifierByte( char c )
{
	return ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' ) || ( c >= '0' && c <= '9' ) || c == '_' || c == '.';
}

void RewriteOne( std::string& text, const GuardRule& rule )
{
	const size_t nameLength = std::strlen( rule.name );
	const size_t guardedLength = std::strlen( rule.guarded );
	size_t position = text.find( rule.name );
	while( position != std::string::npos )
	{
		bool isCall = position == 0 || !IsIdentifierByte( text[ position - 1 ] );
		if( isCall )
		{
			size_t after = position + nameLength;
			while( after < text.size() && ( text[ after ] == ' ' || text[ after ] == '\t' ) )
				++after;
			isCall = after < text.size() && text[ after ] == '(';
		}
		if( isCall )
		{
			text.replace( position, nameLength, rule.guarded );
			position = text.find( rule.name, position + guardedLength );
		}
		else
		{
			position = text.find( rule.name, position + 1 );
		}
	}
}

// The fixed texts live in .glsl files, which end in a line break; the assembly decides the
// line breaks itself.
std::string WithoutTrailingBreaks( const char* text )
{
	std::string out( text );
	while( !out.empty() && ( out.back() == '\n' || out.back() == '\r' ) )
		out.pop_back();
	return out;
}

std::string AssembleVariant( const std::string& effectText, const char* head, const char* variantMain )
{
	std::string edited = effectText;
	ReplaceFirst( edited, "void main()", "void fxUnusedMainOrv()" );
	// The same edit as in the main program: i_uv is the kit's input there and cannot be
	// assigned, yet an effect may move its coordinate (in its main, which stays in this text
	// under another name, or in a helper fxState and fxPre share). The variant's main sets
	// fxUV and fxUV0 from the input before it calls the effect, so the effect's i_uv means
	// the same writable coordinate in all three programs.
	ReplaceAll( edited, "i_uv", "fxUV" );
	std::string body = std::string( LibraryText() ) + edited + "\n" + WithoutTrailingBreaks( variantMain ) + "\n";
	return WithoutTrailingBreaks( head ) + "\n" + GuardedMathsText() + RewriteGuardedMaths( body );
}
} // namespace

std::string RewriteGuardedMaths( const std::string& text )
{
	std::string out = text;
	for( const GuardRule& rule : kGuardRules )
		RewriteOne( out, rule );
	return out;
}

bool ReplaceFirst( std::string& text, const std::string& from, const std::string& to )
{
	if( from.empty() )
		return false;
	size_t position = text.find( from );
	if( position == std::string::npos )
		return false;
	text.replace( position, from.size(), to );
	return true;
}

void ReplaceAll( std::string& text, const std::string& from, const std::string& to )
{
	if( from.empty() )
		return;
	size_t position = text.find( from );
	while( position != std::string::npos )
	{
		text.replace( position, from.size(), to );
		position = text.find( from, position + to.size() );
	}
}

std::string FlagBlock( const AssemblyFlags& flags )
{
	std::string block;
	block += std::string( "#define FX_INERTIA_LAG " ) + ( flags.inertiaLag ? "1" : "0" ) + "\n";
	block += std::string( "#define FX_MAKE_3D " ) + ( flags.make3D ? "1" : "0" ) + "\n";
	block += std::string( "#define FX_MOTION_REVEAL " ) + ( flags.motionReveal ? "1" : "0" ) + "\n";
	block += std::string( "#define FX_BRAND " ) + ( flags.brand ? "1" : "0" );
	return block;
}

std::string VariantBlock( const MainVariant& variant, const char* const* names, int nameCount )
{
	std::string block;
	if( variant.inertiaPath >= 0 )
		block += "#define FX_INERTIA_PATH " + std::to_string( variant.inertiaPath ) + "\n";
	if( variant.reveal >= 0 )
		block += "#define FX_REVEAL_ON " + std::to_string( variant.reveal ) + "\n";
	if( variant.effect > 0 )
		block += "#define FX_EFFECT_FORM " + std::to_string( variant.effect ) + "\n";
	for( int i = 0; i < nameCount && i < MainVariant::kMaxSwitches; ++i )
	{
		if( variant.switchesOff & ( 1u << i ) )
			block += std::string( "#define FX_OFF_" ) + names[ i ] + " 1\n";
	}
	return block;
}

std::string AssembleMainText( const std::string& effectText, const AssemblyFlags& flags, const MainVariant& variant,
                              const char* const* switchNames, int switchCount )
{
	std::string edited = effectText;
	ReplaceFirst( edited, "void main()", "void fxMainOrv()" );
	// The effect reads the framework's displaced coordinate wherever it wrote i_uv.
	ReplaceAll( edited, "i_uv", "fxUV" );
	std::string body = std::string( LibraryText() ) + edited + "\n" + kGlsl_wrapper_main;
	return FlagBlock( flags ) + "\n" + VariantBlock( variant, switchNames, switchCount ) + WithoutTrailingBreaks( kGlsl_main_declarations ) + "\n" +
	       GuardedMathsText() + RewriteGuardedMaths( body );
}

std::string AssembleStateText( const std::string& effectText )
{
	return AssembleVariant( effectText, kGlsl_state_head, kGlsl_state_main );
}

std::string AssemblePreText( const std::string& effectText )
{
	return AssembleVariant( effectText, kGlsl_pre_head, kGlsl_pre_main );
}

const char* GuardedMathsText()
{
	return kGlsl_guarded_math;
}

const char* LibraryText()
{
	// The shared read of the input comes first: the library's srcPM reads through it.
	static const std::string library = std::string( pass::InputReadText() ) + "\n" + kGlsl_common;
	return library.c_str();
}
} // namespace fx
