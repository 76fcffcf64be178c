/*
 * Runs the analysis stage rows for tests and supplies fixture GL helpers. Rows before the one
 * whose segment is "fields" form the input stage, the rest the field stage, and Clean drops every
 * row's resources and the recorded past. ReadTexture and TexelAt read level 0 back as RGBA floats
 * and index them.
 */
#include "support/AnalysisStages.h"

#include "platform/Platform.h"

#include <GL/glew.h>

namespace support
{
// Gathers every row's programs into one list and builds only those needed at init, stopping at the
// first failure and naming it.
bool AnalysisStages::BuildPrograms( const pass::StageFeatures& features, std::string* failed )
{
	pass::ProgramList programs;
	for( int row = 0; row < fields::AnalysisStages::kRows; ++row )
		stages_.At( row ).stage->ListPrograms( features, programs );
	for( int i = 0; i < programs.Count(); ++i )
	{
		if( programs.Need( i ) == pass::ProgramNeed::kAtInit && !programs.Slot( i ).Build() )
		{
			if( failed )
				*failed = programs.Slot( i ).Name();
			return false;
		}
	}
	return true;
}

bool AnalysisStages::EnsureTargets( pass::FrameContext& frame )
{
	for( int row = 0; row < fields::AnalysisStages::kRows; ++row )
	{
		if( !stages_.At( row ).stage->EnsureTargets( frame ) )
			return false;
	}
	// The past is taken only once every row has its targets; a failure leaves the previous past.
	past_ = fx::PastOf( frame );
	return true;
}

// Yields kRows when no segment is "fields", so the input stage then runs every row and the field
// stage none.
int AnalysisStages::FieldsRow() const
{
	int row = 0;
	while( row < fields::AnalysisStages::kRows &&
	       !( stages_.At( row ).segment && std::string( stages_.At( row ).segment ) == "fields" ) )
		++row;
	return row;
}

void AnalysisStages::RunRows( int first, int end, pass::FrameContext& frame )
{
	for( int row = first; row < end; ++row )
		stages_.At( row ).stage->Run( frame );
}

void AnalysisStages::RunInputStage( pass::FrameContext& frame )
{
	RunRows( 0, FieldsRow(), frame );
}

void AnalysisStages::RunFieldStage( pass::FrameContext& frame )
{
	RunRows( FieldsRow(), fields::AnalysisStages::kRows, frame );
}

void AnalysisStages::Clean()
{
	for( int row = 0; row < fields::AnalysisStages::kRows; ++row )
		stages_.At( row ).stage->Clean();
	past_ = fx::FramePast();
}

Texels ReadTexture( GLuint texture )
{
	GLint previous = 0;
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &previous );
	glBindTexture( GL_TEXTURE_2D, texture );
	GLint width = 0;
	GLint height = 0;
	glGetTexLevelParameteriv( GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width );
	glGetTexLevelParameteriv( GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height );
	Texels texels( size_t( width ) * size_t( height ) * 4 );
	// Rows are packed, so a 3 x 2 texture fills exactly its 24 floats.
	glPixelStorei( GL_PACK_ALIGNMENT, 1 );
	glGetTexImage( GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data() );
	glBindTexture( GL_TEXTURE_2D, static_cast< GLuint >( previous ) );
	return texels;
}

float TexelAt( const Texels& texels, int width, int x, int y, int channel )
{
	return texels[ ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4 + size_t( channel ) ];
}

bool AnalysisFixture::entryPointsLoaded_ = false;

void AnalysisFixture::SetUpTestSuite()
{
	GLContextTest::SetUpTestSuite();
	// Loaded once per suite; SetUp asserts on the stored result.
	entryPointsLoaded_ = MakeSuiteContextCurrent() && platform::LoadGLEntryPoints();
}

void AnalysisFixture::SetUp()
{
	GLContextTest::SetUp();
	if( HasFatalFailure() )
		return;
	ASSERT_TRUE( entryPointsLoaded_ ) << "cannot load the GL entry points";
	ASSERT_TRUE( quad_.Initialise() );
	std::string failed;
	ASSERT_TRUE( stage_.BuildPrograms( pass::StageFeatures{ true, true }, &failed ) ) << failed;
}

void AnalysisFixture::TearDown()
{
	// Cleanup needs the suite context current.
	if( MakeSuiteContextCurrent() )
	{
		stage_.Clean();
		quad_.Release();
		input_.Release();
	}
	GLContextTest::TearDown();
}

void AnalysisFixture::SetInput( int width, int height, const std::vector< uint8_t >& texels )
{
	// Recreated only when missing or of another size; otherwise the texels go into the existing
	// texture.
	if( !input_.IsValid() || width != input_.Width() || height != input_.Height() )
	{
		input_.Release();
		ASSERT_TRUE( input_.Create( width, height ) );
	}
	input_.Upload( texels.data() );
}
} // namespace support
