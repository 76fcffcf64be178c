#version 410 core
// The picture's rectangle is the viewport: four corners from the vertex number, no buffer.
out vec2 uv;

void main()
{
	vec2 corner = vec2( float( gl_VertexID & 1 ), float( ( gl_VertexID >> 1 ) & 1 ) );
	uv = corner;
	gl_Position = vec4( corner * 2.0 - 1.0, 0.0, 1.0 );
}
