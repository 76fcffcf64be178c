#version 410 core
// The plugin's output (premultiplied) over what the window shows behind it: black, as a
// host shows a layer over an empty composition, or a checkerboard so that alpha shows.
uniform sampler2D picture;
uniform vec2 origin;      // the rectangle's corner in window pixels
uniform float checkerboard; // 1: checkerboard behind, 0: black

in vec2 uv;
out vec4 colour;

const float kSquare = 12.0;

void main()
{
	vec4 front = texture( picture, uv );
	// What the window shows stays a colour whatever a faulty plugin wrote.
	front = clamp( front, 0.0, 1.0 );
	vec2 square = floor( ( gl_FragCoord.xy - origin ) / kSquare );
	float shade = mod( square.x + square.y, 2.0 ) < 1.0 ? 0.78 : 0.52;
	vec3 behind = vec3( shade * checkerboard );
	colour = vec4( front.rgb + behind * ( 1.0 - front.a ), 1.0 );
}
