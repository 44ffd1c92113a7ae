// Platform:		PC_DX9

// Declare the samplers
sampler2D SAMPLER_0 : register(s7);
// Now the output Structure
#define ApplyMatrix(v,m) mul((m),(v))
#define ApplyTranspose(v,m) mul((v),(m))
#define qvM43 float4x3
#define qvM34 float3x4
struct _light_0_struct
{
	float4	col;
	float4	pos;
	float4	shadow_info;
};
_light_0_struct light_0 : register( c0 );
struct _light_1_struct
{
	float4	col;
	float4	dir;
	float4	shadow_info;
	float4	split_planes;
	float4	gobo_info;
};
_light_1_struct light_1 : register( c3 );
struct _light_2_struct
{
	float4	col;
	float4	pos;
	float4	dir;
	float4	gobo_info;
};
_light_2_struct light_2 : register( c8 );
sampler SAMPLER_shadow0_0 : register(s0);
sampler2D texSAMPLER_shadow0_0 : register(s0);
sampler SAMPLER_shadow1_0 : register(s1);
sampler2D texSAMPLER_shadow1_0 : register(s1);
sampler SAMPLER_shadow1_1 : register(s2);
sampler2D texSAMPLER_shadow1_1 : register(s2);
sampler SAMPLER_shadow1_2 : register(s3);
sampler2D texSAMPLER_shadow1_2 : register(s3);
sampler SAMPLER_shadow1_3 : register(s4);
sampler2D texSAMPLER_shadow1_3 : register(s4);
sampler SAMPLER_gobo1 : register(s5);
sampler SAMPLER_gobo2 : register(s6);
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
float4 GetWorldLightDir( int pIndex, PS_IN In )
{
	if(pIndex== 1 ) return light_1.dir;
	if(pIndex== 2 ) return light_2.dir;
	return 0.0f;
}
float4 GetWorldLightPos( int pIndex, PS_IN In )
{
	if(pIndex== 0 ) return light_0.pos;
	if(pIndex== 2 ) return light_2.pos;
	return 0.0f;
}
float4 GetLightColourInfo( int pIndex, PS_IN In )
{
	if(pIndex== 0 ) return light_0.col;
	if(pIndex== 1 ) return light_1.col;
	if(pIndex== 2 ) return light_2.col;
	return 0.0f;
}
float4 GetShadowInfo( int pIndex, PS_IN In )
{
	if(pIndex== 0 ) return light_0.shadow_info;
	if(pIndex== 1 ) return light_1.shadow_info;
	return 0.0f;
}
float4 GetGoboInfo( int pIndex, PS_IN In )
{
	if(pIndex== 1 ) return light_1.gobo_info;
	if(pIndex== 2 ) return light_2.gobo_info;
	return 0.0f;
}
float3 GetPerVertexDiffuseLighting( PS_IN In ){ return In.Diffuse.rgb; }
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
	Out.RT0.rgb += diffuse_colour * GetPerVertexDiffuseLighting( In );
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
	Out = DoAlphaFog( Out, In );
	Out = DoFog( Out, In );
	return Out;
}
