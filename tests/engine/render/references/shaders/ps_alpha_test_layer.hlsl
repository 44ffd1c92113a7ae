// Platform:		PC_DX9

// Declare the samplers
sampler2D SAMPLER_0 : register(s0);
// Now the output Structure
#define ApplyMatrix(v,m) mul((m),(v))
#define ApplyTranspose(v,m) mul((v),(m))
#define qvM43 float4x3
#define qvM34 float3x4
float4 LayerAlpha : register( c0 );
struct PS_IN
{
	half4 Diffuse : COLOR0;
	float2 Texcoords : TEXCOORD0;
};
struct PS_OUT
{
	float4 RT0	: COLOR0;
};
#include <HLSL_Lighting.h>
float2 Get2DTexCoord( int pIndex, PS_IN In )
{
	if( pIndex == 0 ) return In.Texcoords.xy;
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
struct _LightingInfo
{
	float Opacity;
};
_LightingInfo InitLightingInfo()
{
	_LightingInfo li = (_LightingInfo)0;
	li.Opacity = 1.0f;
	return li;
}
float ComputeFresnel( float3 pEye_dir, float3 pNormal, float pR0 )
{
	return pR0 + (1.0f - pR0) * pow( 1.0f - abs( dot( pEye_dir, pNormal ) ), 4.5f );
}
#define DoLighting(a,b) (_DoLighting(a,b).RT0.rgba)
PS_OUT InitialiseOut()
{
	PS_OUT Out;
	Out.RT0 = float4( 0, 0, 0, 1 );
	return Out;
}
PS_OUT _DoLighting( _LightingInfo pLighting_info, PS_IN In )
{
	PS_OUT Out = InitialiseOut();
	float3 diffuse_colour = 1;
	float spec_mask = 1;
	Out.RT0.a = pLighting_info.Opacity;
	return Out;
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
	// Do all the texture lookups
	half4 tex0 = half4(tex2D( SAMPLER_0, Get2DTexCoord( 0, In ) ));
	// *** Start doing the 'operations' ***
	out_colour = out_colour.rgba * tex0.rgba;
	// *** Finished doing the 'operations' ***
	Out.RT0.rgba = out_colour.rgba;
	clip(Out.RT0.a-(LayerAlpha.x));
	Out = DoAlphaFog( Out, In );
	Out = DoFog( Out, In );
	return Out;
}
