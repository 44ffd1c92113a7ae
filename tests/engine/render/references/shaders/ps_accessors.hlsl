// Platform:		PC_DX9

// Declare the samplers
sampler2D SAMPLER_0 : register(s1);
// Now the output Structure
#define ApplyMatrix(v,m) mul((m),(v))
#define ApplyTranspose(v,m) mul((v),(m))
#define qvM43 float4x3
#define qvM34 float3x4
// ViewportInfo[0] == { Viewport->width, Viewport->height, Viewport->near, Viewport->far }
// ViewportInfo[1] == { 1.0/Viewport->width, 1.0/Viewport->height, 1.0/Viewport->near, 1.0/Viewport->far }
float4 ViewportInfo[2] : register( c0 );
float4 EyePos : register( c2 );
float4 AmbientLightColour : register( c3 );
float4 ObjectColour : register( c4 );
float4 EmissiveLightColour : register( c5 );
float4 TimeInfo : register( c6 );
float SoftClippingContrast : register( c7 );
sampler SAMPLER_SceneDepth : register( s0);
struct PS_IN
{
	half4 Diffuse : COLOR0;
	float2 Texcoords : TEXCOORD0;
	float3 WorldPos : TEXCOORD1;
	float3 ViewPos : TEXCOORD2;
	float2 VPOS : VPOS;
	float3 ModelSpaceNormal : TEXCOORD3;
	float3 WorldSpaceNormal : TEXCOORD4;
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
float2 GetScreenPos( PS_IN In ){ return In.VPOS.xy*ViewportInfo[1].xy; }
float GetSceneDepth( PS_IN In ){ return tex2D( SAMPLER_SceneDepth, GetScreenPos(In) ).r*ViewportInfo[0].w; }
float4 DoFog( float4 pColour, PS_IN In )
{
	return pColour;
}
PS_OUT DoFog( PS_OUT pOut, PS_IN In )
{
	pOut.RT0 = DoFog( pOut.RT0, In );
	return pOut;
}
float3 GetWorldEyePos( PS_IN In ){ return EyePos.xyz; }
float3 GetWorldVertexPos( PS_IN In ){ return In.WorldPos; }
float3 GetModelSpaceVertexNormal( PS_IN In ){ return normalize( In.ModelSpaceNormal ); }
float3 GetViewSpaceVertexPos( PS_IN In ){ return In.ViewPos; }
float3 GetWorldSpaceVertexNormal( PS_IN In ){ return normalize( In.WorldSpaceNormal ); }
half4 GetVertexColour( int pIndex, PS_IN In ){ if( pIndex == 0 ) return In.Diffuse; return 1; }
float4 GetObjectColour( PS_IN In ){ return ObjectColour; }
float GetTime( PS_IN In ){ return TimeInfo.x; }
float GetTimeFractionalPart( PS_IN In ){ return TimeInfo.y; }
float GetDeltaTime( PS_IN In ){ return TimeInfo.z; }
float3 GetAmbientLight( PS_IN In ) { return AmbientLightColour.rgb; }
float3 GetEmissiveLight() { return EmissiveLightColour.rgb; }
struct _LightingInfo
{
	float Opacity;
	float3 AmbientLight;
	float3 EmissiveLight;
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
	Out.RT0.rgb += pLighting_info.EmissiveLight;
	Out.RT0.rgb += pLighting_info.AmbientLight;
	Out.RT0.a = pLighting_info.Opacity;
	return Out;
}
float GetSoftClipFactor(PS_IN In)
{
	float diff = GetSceneDepth(In)-GetViewSpaceVertexPos(In).z;
	float soft_alpha = 0.5*pow( saturate(2*(( diff > 0.5) ? 1-diff : diff)), SoftClippingContrast );
	return ( diff > 0.5) ? 1-soft_alpha : soft_alpha;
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
