/*
 * Builds command options used by ffhost's commands: output size, the demo's motion and scene, and
 * parameter settings. Each returns a tools::CommandOption whose handler writes through pointers
 * the caller owns. Those targets must therefore outlive command-line parsing. Handlers return
 * false with an error text when a value cannot be read.
 */
#include "tools/ffhost/SharedOptions.h"

#include "tools/common/ImageFile.h"

namespace ffhost
{
tools::CommandOption OutputSizeOption( int* width, int* height, int* percent )
{
	return { "--size", "WxH",
		[ width, height, percent ]( const std::string& value, std::string* error ) {
			*width = *height = *percent = 0;
			// "50%" gives percent 50, within 1 to 1000. Otherwise the value is read as WxH.
			if( !value.empty() && value.back() == '%' && tools::ParseInt( value.substr( 0, value.size() - 1 ), 1, 1000, percent ) )
				return true;
			if( tools::ParseSize( value, 1, tools::kLargestPictureSide, width, height ) )
				return true;
			*error = "--size wants WxH, each side 1 to " + std::to_string( tools::kLargestPictureSide ) + ", or a percentage such as 50%, got \"" +
				value + "\"";
			return false;
		} };
}

tools::CommandOption DemoMotionOption( host::DemoMotion* motion )
{
	return { "--motion", "glide|throw",
		[ motion ]( const std::string& value, std::string* error ) {
			if( value == "glide" || value == "throw" )
			{
				*motion = value == "glide" ? host::DemoMotion::kGlide : host::DemoMotion::kThrow;
				return true;
			}
			*error = "--motion wants glide or throw, got \"" + value + "\"";
			return false;
		} };
}

tools::CommandOption DemoSceneOption( host::DemoScene* scene )
{
	return { "--scene", "stage|wall",
		[ scene ]( const std::string& value, std::string* error ) {
			if( value == "stage" || value == "wall" )
			{
				*scene = value == "stage" ? host::DemoScene::kStage : host::DemoScene::kWall;
				return true;
			}
			*error = "--scene wants stage or wall, got \"" + value + "\"";
			return false;
		} };
}

tools::CommandOption ParamOption( std::vector< std::string >* settings )
{
	return { "--param", "Name=value",
		[ settings ]( const std::string& value, std::string* error ) {
			// An empty value has no '=', so value[0] is never read. Only the shape is checked
			// here, and settings keep their command-line order.
			if( value.find( '=' ) == std::string::npos || value[ 0 ] == '=' )
			{
				*error = "--param wants Name=value, got \"" + value + "\"";
				return false;
			}
			settings->push_back( value );
			return true;
		} };
}
} // namespace ffhost
