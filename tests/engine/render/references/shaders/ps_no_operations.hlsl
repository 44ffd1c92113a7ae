// Platform:		PC_DX9

// Declare the samplers
// Now the output Structure
#define ApplyMatrix(v,m) mul((m),(v))
#define ApplyTranspose(v,m) mul((v),(m))
#define qvM43 float4x3
#define qvM34 float3x4
struct PS_IN
{
	half4 Diffuse : COLOR0;
};
struct PS_OUT
{
	float4 RT0	: COLOR0;
};
#include <HLSL_Lighting.h>
float2 Get2DTexCoord( int pIndex, PS_IN In )
{
	return 0;
}
float4 DoFog( float4 pColour, PS_IN In )
{
	return pColour;
}
PS_OUT DoFog( PS_OUT pOut, PS_IN In )
{
	pOut.RT0 = DoFog( pOut.RT0, In );
	return pOut;
}
float GetSoftClipFactor(PS_IN In)
{
	return 1.0f;
}
PS_OUT DoAlphaFog( PS_OUT pOut, PS_IN In ){
	return pOut;
}
PS_OUT ps_main(PS_IN In)
{
	PS_OUT Out;
	float4 out_colour;
	float4 stage_colour = 1.0f;
	half out_alpha;
	float4 in_diffuse = In.Diffuse;
	out_colour = in_diffuse;
	// There are no 'operations' in this shader
	Out.RT0.rgba = out_colour.rgba;
	Out = DoAlphaFog( Out, In );
	Out = DoFog( Out, In );
	return Out;
}
